#pragma once
// Ids of records that wait for an AI answer.
#include <string>

namespace fennick {

// A random version-4 UUID: 36 characters, lower-case hex in groups 8-4-4-4-12.
std::string new_record_id();

}  // namespace fennick
