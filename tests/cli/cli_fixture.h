#pragma once
// The fixture of torvel-cli's process tests: a scratch folder with a settings file, the virtual receiver on a
// pseudo-terminal, and torvel-cli run against it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli_process.h"
#include "sim/image_builder.h"
#include "sim/simulator.h"

namespace torvel::test {

using Bytes = std::vector<unsigned char>;

// Normal paths keep a margin for loaded machines (an echo of the 50000-poll kind still gets about 80 ms);
// paths that wait out a silent receiver go much faster.
constexpr unsigned kSpeedup = 3;
constexpr unsigned kFastSpeedup = 100;

constexpr uint32_t kMainAt = 0x10000;   // the sample image's main chunk: after the 64 KiB boot-loader slot
constexpr uint32_t kLastAt = 0x50000;   // the 0x04FB0100 chunk, after a main slot of 0x40000

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline Bytes Slice(const Bytes& bytes, size_t from, size_t to) {
  return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteSettings(1, ""); }

  void WriteSettings(int includeBoot, const std::string& masked) {
    WriteText(dir_.File("setting.txt"), "[TRANSFER_FORMAT2]:1\n[Include_Boot]:" + std::to_string(includeBoot) +
                                             "\n[Zip]:0\n[Chunk_Masked]:" + masked);
  }

  void StartSim(sim::Options options = {}) {
    if (options.flash.empty()) options.flash = sim::SampleImage();
    sim_ = std::make_unique<sim::Simulator>(std::move(options));
    std::string error;
    ASSERT_TRUE(sim_->Start(&error)) << error;
  }

  // torvel-cli in the scratch folder against the simulator, with the scratch folder's settings file.
  CliRun Cli(std::vector<std::string> args, unsigned speedup = kSpeedup) {
    std::vector<std::string> all = {"--port", sim_ ? sim_->DevicePath() : "/dev/null/none", "--settings",
                                    dir_.File("setting.txt")};
    all.insert(all.end(), args.begin(), args.end());
    return RunCli(all, dir_.Path(), speedup);
  }

  std::string Image(const std::string& name, unsigned seed) {
    WriteFile(dir_.File(name), sim::SampleImage(0x40000, seed));
    return dir_.File(name);
  }

  std::string Log() const { return sim_ ? sim_->Log() : std::string(); }

  ScratchDir dir_;
  std::unique_ptr<sim::Simulator> sim_;
};

}  // namespace torvel::test
