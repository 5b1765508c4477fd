#pragma once

namespace brindle::test {

/// How long, in milliseconds, a test waits for something it expects to happen. A loaded machine
/// (a parallel run beside other X servers) may take ten times as long as an idle one to run an
/// animation or answer a call; a passing wait ends as soon as its condition holds, so this only
/// sets how late a real failure is reported.
inline constexpr int patience = 30000;

} // namespace brindle::test
