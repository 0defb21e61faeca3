// How fast this machine hands a file out of the page cache: the yardstick
// the many-series runs are held against. The file (read once before, so
// that it lies in the cache) is read with pread in 1 MiB blocks and its
// line ends are counted, on each number of threads given, each thread a
// share of the file (a vector count, AVX2 where the processor has it); the
// best of three rounds.
//
//   page_cache_rate FILE [THREADS...]      (default: 1 and every core)
//
// Prints one line per thread count: the threads, the seconds, GB/s.
#include <fcntl.h>
#include <immintrin.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t block_bytes = 1u << 20;

// The line ends among `size` bytes, 32 at a time where the processor has
// AVX2, else 16 (SSE2): a vector count, as a scan's fastest loop reads.
__attribute__((target("avx2,popcnt"))) std::uint64_t count_avx2(const char* bytes, std::size_t size) {
    const __m256i line_end = _mm256_set1_epi8('\n');
    std::uint64_t count = 0;
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
        count += static_cast<std::uint64_t>(
            __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, line_end)))));
    }
    for (; i < size; ++i) count += bytes[i] == '\n';
    return count;
}

std::uint64_t count_sse2(const char* bytes, std::size_t size) {
    const __m128i line_end = _mm_set1_epi8('\n');
    std::uint64_t count = 0;
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        count += static_cast<std::uint64_t>(
            __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, line_end)))));
    }
    for (; i < size; ++i) count += bytes[i] == '\n';
    return count;
}

const bool has_avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");

std::uint64_t count_line_ends(const char* bytes, std::size_t size) {
    return has_avx2 ? count_avx2(bytes, size) : count_sse2(bytes, size);
}

// The line ends of [from, to) of the open file.
std::uint64_t count_lines(int file, std::uint64_t from, std::uint64_t to) {
    std::vector<char> block(block_bytes);
    std::uint64_t lines = 0;
    for (std::uint64_t at = from; at < to;) {
        const ssize_t got = pread(file, block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(block_bytes, to - at)),
                                  static_cast<off_t>(at));
        if (got <= 0) break;
        lines += count_line_ends(block.data(), static_cast<std::size_t>(got));
        at += static_cast<std::uint64_t>(got);
    }
    return lines;
}

double seconds_on(int file, std::uint64_t size, unsigned threads, std::uint64_t& lines) {
    std::atomic<std::uint64_t> counted{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> running;
    const std::uint64_t share = (size + threads - 1) / threads;
    for (unsigned t = 0; t < threads; ++t) {
        const std::uint64_t from = std::min(size, t * share);
        const std::uint64_t to = std::min(size, from + share);
        running.emplace_back([&, from, to] { counted += count_lines(file, from, to); });
    }
    for (std::thread& thread : running) thread.join();
    lines = counted;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: page_cache_rate FILE [THREADS...]\n");
        return 2;
    }
    const int file = open(argv[1], O_RDONLY);
    if (file < 0) {
        std::perror(argv[1]);
        return 1;
    }
    const off_t end = lseek(file, 0, SEEK_END);
    const auto size = static_cast<std::uint64_t>(end < 0 ? 0 : end);
    std::vector<unsigned> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(static_cast<unsigned>(std::max(1, std::atoi(argv[i]))));
    if (counts.empty()) counts = {1, std::max(1u, std::thread::hardware_concurrency())};
    std::uint64_t lines = 0;
    seconds_on(file, size, 1, lines);  // into the cache
    for (const unsigned threads : counts) {
        double best = 1e30;
        for (int round = 0; round < 3; ++round) best = std::min(best, seconds_on(file, size, threads, lines));
        std::printf("%u %.4f %.2f\n", threads, best, static_cast<double>(size) / best / 1e9);
    }
    close(file);
    return 0;
}
