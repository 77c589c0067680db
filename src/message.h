// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "util/decimal.h"
#include "util/frame_buffer.h"
#include "util/run_error.h"
#include "util/utf8.h"

namespace tavrin {

// Keep the text in step with the limit.
inline constexpr std::size_t kMaxMessageOption = 255;  // bytes, after trimming
inline constexpr std::string_view kMessageTooLong = "Message must be 255 bytes or less";
static_assert(states_decimal(kMessageTooLong, kMaxMessageOption));

// Length of the text once trailing White_Space characters are removed.
std::size_t trimmed_length(std::string_view text) noexcept;

// Reads the descriptor to its end into the spare room of `buffer`, growing it
// as needed, and feeds each piece read to `checker` as it arrives. EINTR is
// repeated; EBADF counts as the end of input.
std::expected<void, IoError> read_to_end(int fd, FrameBuffer& buffer, utf8::Checker& checker);

// The message of the run: the -m text, trimmed and at most 255 bytes, or
// else all of `input_fd`, trimmed and checked to be UTF-8. It comes back in
// a buffer with `headroom` bytes free in front, for the frame's header.
std::expected<FrameBuffer, RunError> acquire_message(const std::optional<std::string>& option,
                                                     std::size_t headroom, int input_fd = 0);

}  // namespace tavrin
