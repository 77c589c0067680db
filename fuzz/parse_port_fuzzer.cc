// SPDX-License-Identifier: MIT
// parse_port against a plain reading of its rule; the message must carry
// the value exactly as given.

#include "cli/validators.h"
#include "decimal_reference.h"
#include "fuzz_check.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  auto port = command_line::parse_port(text);
  auto expected = fuzz::reference_decimal(text, 65535);
  if (expected && *expected == 0) expected.reset();
  CHECK(port.has_value() == expected.has_value(), text);
  if (port) {
    CHECK(*port == *expected, text);
  } else {
    CHECK(port.error() ==
              "Invalid port number: " + std::string(text) + ". Port must be greater than 0.",
          port.error());
  }
  return 0;
}
