// SPDX-License-Identifier: MIT
#pragma once

// What tavrin-option-files and its tests share: the forms of an option's
// names as the files write them, a text's lines, and the check of the
// README's option text against a command.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command.h"

namespace tavrin::option_files {

bool has_short(const command_line::Option& option);
std::string short_form(const command_line::Option& option);  // "-c"; only with a short name
// The short form where there is one, else the long form.
std::string shortest_form(const command_line::Option& option);

std::vector<std::string> lines_of(std::string_view text);
// The index of the line `heading` among `lines` and of the next line that
// starts with `next` (the next section's heading, "## " or ".SH "), or of
// the end.
std::expected<std::pair<std::size_t, std::size_t>, std::string> section(
    const std::vector<std::string>& lines, std::string_view heading, std::string_view next);

// The README's section "## Usage": a ```text block that is the command's
// help screen, under its own name, without colour; then a list whose items
// start with the options they describe ("- `-f`, `-t`: ..."), which names
// each option that takes a value once, in the order of the help screen, by
// its shortest form.
std::expected<void, std::string> check_readme(const command_line::Command& command,
                                              std::string_view readme);

// The README's section `heading` ("## Confirming a send"), for a program that
// takes every option of BASE and its own: a list whose items start with
// the options they describe, in which each of its own options, help and
// version aside, starts an item ("- `--ack`: ...", "- `-w`, `--wait WAIT`: ...").
std::expected<void, std::string> check_own_options(const command_line::Command& program,
                                                   const command_line::Command& base,
                                                   std::string_view heading,
                                                   std::string_view readme);

}  // namespace tavrin::option_files
