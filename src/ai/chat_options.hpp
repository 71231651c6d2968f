#pragma once
// Where every chat-completions call of the program goes: the AI tasks of text captures (quick
// appends included), the on-demand summary and the scheduled one all take their options from
// here. The program keeps the defaults; tests aim them at a local server, so that no task of
// theirs can reach the service.
#include "ai/chat_client.hpp"

namespace fennick {

ChatOptions chat_options();
void set_chat_options(ChatOptions options);

}  // namespace fennick
