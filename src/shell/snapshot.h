#pragma once

#include <QImage>
#include <optional>

namespace brindle {

struct CommandLine;
struct Demo;
class Store;

/// `brindle --snapshot FILE.png`: the strip and the open bubble drawn offscreen into a picture,
/// with no display needed.
namespace Snapshot {

/// The strip's area and the bubble standing fully open above it, over a plain desktop, as the
/// store's state shows them now. Needs a QGuiApplication with the Brindle views linked in.
QImage render(Store& store, bool dark);

/// The whole mode: starts the application offscreen with the software renderer, polls once
/// (or builds the demo), renders and writes the PNG. 0 on success, 1 when the file cannot be
/// written.
int run(int argc, char** argv, const CommandLine& line, std::optional<Demo> demo);

} // namespace Snapshot

} // namespace brindle
