#pragma once
// Random UUIDs: the ids of records that wait for an AI answer, the tokens of held answers.
#include <string>

namespace fennick {

// A random version-4 UUID: 36 characters, lower-case hex in groups 8-4-4-4-12.
std::string random_uuid();

}  // namespace fennick
