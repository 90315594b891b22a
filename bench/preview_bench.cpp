// The preview library's own cost, with Google Benchmark: decoding the first
// image of a picture and rendering it into the 80x23 cells, from memory,
// for the example pictures (ROSE.GIF is a 640x480 photograph). The goal is
// under 5 ms for 640x480; the bytes a preview sends are measured by
// door_bench on the real door.
//
//   preview_bench EXAMPLES_DIR [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "memory_picture.h"
#include "platform/preview_abi.h"

namespace {

using bench::MemoryFile;
using bench::ReadMemory;

void DecodeAndRender(benchmark::State& state, const std::string& bytes) {
    static gifspect_preview_picture picture;
    for (auto _ : state) {
        MemoryFile file{&bytes, 0};
        const gifspect_preview_request request{GIFSPECT_PREVIEW_ABI_VERSION, 16'777'216, ReadMemory, &file, 4u << 20,
                                               nullptr, nullptr};
        const int result = gifspect_preview_render(&request, &picture);
        if (result != GIFSPECT_PREVIEW_DRAWN) state.SkipWithError("the picture was not drawn");
        benchmark::DoNotOptimize(picture);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: preview_bench EXAMPLES_DIR [benchmark options]\n");
        return 2;
    }
    const std::filesystem::path examples = argv[1];
    static std::string pictures[3];
    const char* names[3] = {"ROSE.GIF", "NOISE.GIF", "SUNSET.GIF"};
    for (int index = 0; index < 3; ++index) {
        std::ifstream file(examples / names[index], std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        pictures[index] = bytes.str();
        benchmark::RegisterBenchmark((std::string("decode and render ") + names[index]).c_str(), DecodeAndRender,
                                     pictures[index])
            ->Unit(benchmark::kMillisecond);
    }
    int benchmark_argc = argc - 1;
    argv[1] = argv[0];
    benchmark::Initialize(&benchmark_argc, argv + 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
