// SPDX-License-Identifier: MIT
#include "run.h"

#include "deliver.h"
#include "message.h"

namespace tavrin {

std::expected<agw::UnprotoFrame, RunError> prepare_frame(const Cli& cli, int input_fd) {
  // The encoder checks the path again; checked here first, a path too long
  // for the frame leaves standard input unread.
  if (auto path = agw::check_path_length(cli.digis.size()); !path)
    return std::unexpected(path.error());
  auto message = acquire_message(cli.message, agw::frame_prefix_size(cli.digis.size()), input_fd);
  if (!message) return std::unexpected(message.error());
  return agw::build_unproto_frame(cli.channel, cli.from_call, cli.to_call, cli.digis,
                                  std::move(*message));
}

std::expected<void, RunError> run(const Cli& cli, int input_fd) {
  auto frame = prepare_frame(cli, input_fd);
  if (!frame) return std::unexpected(frame.error());
  if (auto sent = deliver_frame(cli.ip, cli.port, frame->bytes()); !sent)
    return std::unexpected(sent.error());
  return {};
}

}  // namespace tavrin
