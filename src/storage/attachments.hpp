#pragma once
// Image files below save_dir/attachments/YYYY/MM/, never replacing one another.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace fennick {

// One of the image endings the pages accept too (shared_facts::IMAGE_FILES).
bool is_image_extension(std::string_view lower_ext);

// First choice: save_dir/attachments/{year}/{month}/{date}-{stamp}.{ext}; touches no file.
std::filesystem::path attachment_path(std::string_view save_dir, std::string_view date, std::string_view stamp,
                                      std::string_view extension);

// The first-choice path when nothing is there, else the first free "-N" name (N from 2).
// Only a hint: the savers claim their name atomically.
std::filesystem::path unique_attachment_path(std::string_view save_dir, std::string_view date, std::string_view stamp,
                                             std::string_view extension);

// Writes RGBA pixels as a new PNG; returns the path relative to save_dir.
Result<std::string> save_png_attachment(std::string_view save_dir, std::string_view date, std::string_view stamp,
                                        const std::string& rgba, uint32_t width, uint32_t height);

// Dropped files larger than this are refused: twice the largest picture a screen or camera makes
// uncompressed (an 8K BMP, 7680 x 4320 x 4 bytes, is 127 MiB), and the copy runs while the capture
// window waits.
inline constexpr std::uint64_t MAX_IMAGE_FILE_BYTES = std::uint64_t{256} << 20;

// Copies an image file (png, jpg, jpeg, gif, webp, bmp): a regular file, at most
// MAX_IMAGE_FILE_BYTES, whose bytes begin as one of those formats do (the format need not be the
// extension's). Refused files leave nothing behind: "image source is not a file: {path}", "image
// source is a link loop: {path}", "image source has no extension: {path}", "unsupported image
// extension: {ext}", "image source is larger than 256 MiB: {path}", "image source is not a PNG,
// JPEG, GIF, WebP or BMP image: {path}"; "failed to read image source {path}" when it cannot be
// read. Returns the path relative to save_dir.
Result<std::string> copy_image_attachment(std::string_view save_dir, std::string_view date, std::string_view stamp,
                                          const std::filesystem::path& source);

// The folders that an attachment of `date` would need and that do not exist yet, outermost first
// (save_dir included): what a capture creates, so that a capture that fails can take it back.
std::vector<std::filesystem::path> absent_attachment_folders(std::string_view save_dir, std::string_view date);

// Removes an attachment (given relative to save_dir) and then, innermost first, those of
// `created_folders` that are empty. Never removes anything else.
void remove_attachment(std::string_view save_dir, std::string_view relative,
                       const std::vector<std::filesystem::path>& created_folders);

// The part of `file` below `save_dir` with "/" separators, or the whole path when not below.
std::string vault_relative_path(std::string_view save_dir, const std::filesystem::path& file);

}  // namespace fennick
