// SPDX-License-Identifier: MIT
// parse_channel against a plain reading of its rule; the message must carry
// the value exactly as given.

#include "cli/validators.h"
#include "decimal_reference.h"
#include "fuzz_check.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  auto channel = command_line::parse_channel(text);
  auto expected = fuzz::reference_decimal(text, 255);
  CHECK(channel.has_value() == expected.has_value(), text);
  if (channel) {
    CHECK(*channel == *expected, text);
  } else {
    CHECK(channel.error() ==
              "Invalid channel: " + std::string(text) + ". Channel must be between 0 and 255.",
          channel.error());
  }
  return 0;
}
