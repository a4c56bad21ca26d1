// The same entry as the core's benchmarks: the core is up for the whole run.
#include "../zucore/bench_main.cpp"
