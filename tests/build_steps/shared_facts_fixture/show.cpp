// Prints the facts of the fixture's file as the header gives them, one a line.
#include <iostream>

#include "common/shared_facts.hpp"

int main() {
    using namespace fennick::shared_facts;
    for (const auto& image : IMAGE_FILES) std::cout << image.extension << " " << image.content_type << "\n";
    for (const auto& p : {AUTO_PROCESSOR, NONE_PROCESSOR}) std::cout << p.id << " " << p.name << "\n";
    std::cout << "show_capture " << SHOW_CAPTURE_HOTKEY_DESCRIPTION << " " << SHOW_CAPTURE_DEFAULT_HOTKEY << "\n";
    std::cout << "tags";
    for (std::string_view tag : DEFAULT_TAGS) std::cout << " " << tag;
    std::cout << "\n";
    std::cout << CAPTURE_WINDOW_SIZE.width << "x" << CAPTURE_WINDOW_SIZE.height << "\n";
}
