// SPDX-License-Identifier: MIT
#pragma once

// The command line of tavrin-confirm: tavrin's rows, their values kept in
// the record's `send`, then its own, read by tavrin's parser, which adds help
// and version. An option added to tavrin is one here too, with the same
// check.

#include <array>
#include <cstdint>
#include <span>
#include <variant>

#include "cli/command.h"
#include "cli/process_io.h"
#include "cli/validators.h"
#include "confirm/options.h"

namespace tavrin::confirm {

namespace cl = command_line;

// The program's own rows, after tavrin's. --tries and --spacing are --ack's
// alone: without it, they are a command-line error.
inline constexpr auto kOwnRows = std::to_array({
    cl::value<cl::parse_wait, &ConfirmCli::wait>(
        'w', "wait",
        {.default_value = "30", .help = "Seconds of each wait for a report", .value_about = "seconds"}),
    cl::flag<&ConfirmCli::ack>("ack", {.help = "Wait for the ack of an APRS message"}),
    cl::flag<&ConfirmCli::heard>("heard", {.help = "Wait until a digipeater repeats the frame"}),
    cl::flag<&ConfirmCli::raw>("raw", {.help = "Send the frame as a raw AX.25 frame (AGWPE K)"}),
    cl::value<cl::parse_tries, &ConfirmCli::tries>(
        "tries", {.default_value = "3",
                  .help = "Sends at most, with --ack",
                  .value_about = "number of sends",
                  .needs = "ack"}),
    cl::value<cl::parse_spacing, &ConfirmCli::spacing>(
        "spacing", {.default_value = "30",
                    .help = "Seconds of each wait for an ack, with --ack",
                    .value_about = "seconds",
                    .needs = "ack"}),
    cl::value<cl::parse_deadline, &ConfirmCli::deadline>(
        "deadline", {.help = "Seconds the whole run may take", .value_about = "seconds"}),
    cl::flag<&ConfirmCli::verbose>('v', "verbose",
                                   {.help = "Print a line once the frame is transmitted"}),
});

inline constexpr auto kCommand = cl::table<ConfirmCli>(
    {.name = "tavrin-confirm",
     .version = TAVRIN_VERSION,
     .about = "Sends one frame and waits for the engine to report it transmitted"},
    cl::send_rows<&ConfirmCli::send>(), kOwnRows);
static_assert(cl::is_well_formed(kCommand.options));

// Digipeaters drop a repeat of a frame they heard less than this long ago,
// so --ack's sends are spaced at least this much unless --spacing says less.
inline constexpr std::uint32_t kLeastSpacing = 30;

// Help, version and command-line errors come back as their text and status,
// as tavrin's do.
std::variant<ConfirmCli, command_line::Exit> parse_command_line(
    std::span<const char* const> args, const command_line::Environment& environment);

}  // namespace tavrin::confirm
