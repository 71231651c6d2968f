#pragma once
// The program's top-level windows as Qt keeps them, each named by its label (its object name):
// the one registry of windows, for the windows seam and the shell alike. UI thread only.
#include <QWidget>

#include <string_view>

namespace fennick::platform {

// The top-level window labelled `label`, or null.
QWidget* window_widget(std::string_view label);

}  // namespace fennick::platform
