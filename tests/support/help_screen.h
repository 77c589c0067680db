// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The help screen of a tool started as "tavrin", byte for byte: the filler
// spaces run to column 31 also on the lines without a help text.
inline const std::string kHelpScreen =
    "Command-line arguments parser\n"
    "\n"
    "Usage: tavrin [OPTIONS] --ip <IP> --port <PORT> --from-call <FROM_CALL> --to-call <TO_CALL>\n"
    "\n"
    "Options:\n"
    "  -i, --ip <IP>                \n"
    "  -p, --port <PORT>            \n"
    "  -f, --from-call <FROM_CALL>  \n"
    "  -t, --to-call <TO_CALL>      \n"
    "  -m, --message <MESSAGE>      \n"
    "  -c, --channel <CHANNEL>      [default: 0]\n"
    "  -d, --digis <DIGIS>...       \n"
    "  -h, --help                   Print help\n"
    "  -V, --version                Print version\n";

// The version screen: the version of project() in CMakeLists.txt, which the
// build passes on as TAVRIN_VERSION.
inline const std::string kVersionScreen = "tavrin " TAVRIN_VERSION "\n";
