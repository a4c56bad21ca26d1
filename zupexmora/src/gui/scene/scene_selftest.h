#pragma once
// The display geometry's cases of the built-in self-test (`--test`).

namespace zu {

// Registers the "Scene" cases, in the order they run.
void scene_selftest_register();

}  // namespace zu
