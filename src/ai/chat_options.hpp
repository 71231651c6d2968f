#pragma once
// Where the commands' chat-completions calls go: the AI tasks of text captures (quick appends
// included) and the on-demand summary. The program keeps the defaults; tests aim them at a local
// server, so that no task of theirs can reach the service.
#include "ai/chat_client.hpp"

namespace fennick {

ChatOptions command_chat_options();
void set_command_chat_options(ChatOptions options);

}  // namespace fennick
