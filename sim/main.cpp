// torvel-sim: a virtual receiver on a pseudo-terminal, for tests, demos and training.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <type_traits>

#include "sim/image_builder.h"
#include "sim/simulator.h"

namespace {

using torvel::sim::Marker;
using torvel::sim::Options;

const char kUsage[] =
    "usage: torvel-sim [options]\n"
    "A virtual receiver: a boot loader on a pseudo-terminal. Prints the device path, serves until SIGINT/SIGTERM.\n"
    "\n"
    "  --image FILE              initial flash contents (a chained image); the rest of the flash is erased\n"
    "  --flash-size BYTES        flash size (default 0x200000)\n"
    "  --type-code N             flash type code of the information reply (default 5: 2 MiB)\n"
    "  --info-byte N             second byte of the information reply (default 0)\n"
    "  --marker none|2.1|2.2     protocol marker of the information reply (default 2.2)\n"
    "  --format 0|1|2            \"transfer\" wire format; 0: 2 with a marker, 1 without (default 0)\n"
    "  --pace BAUD               delay every byte as a line at this rate would (11 bits a byte)\n"
    "  --link PATH               also make a symbolic link PATH to the device\n"
    "  --data-timeout MS         silence that ends a data phase (default 10000)\n"
    "  --write-sample FILE       write the sample image to FILE and exit\n"
    "  --quiet                   no log on stderr\n"
    "faults:\n"
    "  --fault-wrong-echo K           wrong echo for the first K \"comtest\" commands\n"
    "  --fault-silent                 never answer anything\n"
    "  --fault-silent-after WORD      say nothing more after a command line beginning with WORD\n"
    "  --fault-error-block K          answer \"E\" to data block K of \"transfer\"/\"transferraw\"\n"
    "  --fault-error-times N          ... N times in a row (default 1)\n"
    "  --fault-unknown-reply-block K  answer '?' to data block K\n"
    "  --fault-bad-ack-block K        format 2: a wrong acknowledgement for block K, once\n"
    "  --fault-bad-info-checksum      information reply with a wrong checksum\n"
    "  --fault-burn-error-at-kib K    burn error report once the burn passes K KiB\n"
    "  --fault-bad-dump-checksum      plain dump with a wrong checksum\n"
    "  --fault-refuse-packet K        packeted dump: packet K corrupted once\n"
    "  --fault-repeat-packet K        packeted dump: packet K sent again instead of K + 1, once\n"
    "  --fault-oversize-packet K      packeted dump: packet K announced with length 2048, once\n"
    "  --fault-bad-blank-packet K     packeted dump: packet K as a blank packet with a wrong check, once\n"
    "  --fault-bad-check-word         packeted dump: the first check word wrong, once\n"
    "  --fault-flip-rate P            probability that a byte sent is flipped\n"
    "  --fault-drop-rate P            probability that a byte sent is dropped\n"
    "  --seed N                       seed for the flip and drop faults (default 1)\n";

bool ParseNumber(const std::string& text, long long min, long long max, long long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 0);  // decimal, or 0x... hexadecimal
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  *out = v;
  return true;
}

bool ParseRate(const std::string& text, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(v >= 0 && v <= 1)) return false;
  *out = v;
  return true;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  out.close();
  return static_cast<bool>(out);
}

int Usage(const std::string& problem) {
  std::fprintf(stderr, "torvel-sim: %s\n\n%s", problem.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  o.logToStderr = true;
  std::string imagePath, samplePath;

  // Options with a value: each takes the text after it.
  auto intOption = [](auto* field, long long min, long long max) {
    return [field, min, max](const std::string& v) {
      long long n = 0;
      if (!ParseNumber(v, min, max, &n)) return false;
      *field = static_cast<std::remove_pointer_t<decltype(field)>>(n);
      return true;
    };
  };
  std::map<std::string, std::function<bool(const std::string&)>> valued = {
      {"--image", [&](const std::string& v) { imagePath = v; return true; }},
      {"--write-sample", [&](const std::string& v) { samplePath = v; return true; }},
      {"--link", [&](const std::string& v) { o.symlink = v; return true; }},
      {"--flash-size", intOption(&o.flashSize, 0, 0x8000000)},  // 128 MiB: more than any receiver has
      {"--type-code", intOption(&o.flashTypeCode, 0, 255)},
      {"--info-byte", intOption(&o.infoByte, 0, 255)},
      {"--format", intOption(&o.transferFormat, 0, 2)},
      {"--pace", intOption(&o.paceBaud, 0, 10000000)},
      {"--data-timeout", intOption(&o.dataTimeoutMs, 1, 3600000)},
      {"--marker",
       [&](const std::string& v) {
         if (v == "none") o.marker = Marker::None;
         else if (v == "2.1") o.marker = Marker::V21;
         else if (v == "2.2") o.marker = Marker::V22;
         else return false;
         return true;
       }},
      {"--fault-wrong-echo", intOption(&o.faults.wrongEchoHandshakes, 0, 1000000)},
      {"--fault-silent-after", [&](const std::string& v) { o.faults.silentAfter = v; return !v.empty(); }},
      {"--fault-error-block", intOption(&o.faults.errorBlock, 0, 1 << 30)},
      {"--fault-error-times", intOption(&o.faults.errorTimes, 0, 1000000)},
      {"--fault-unknown-reply-block", intOption(&o.faults.unknownReplyBlock, 0, 1 << 30)},
      {"--fault-bad-ack-block", intOption(&o.faults.badAckBlock, 0, 1 << 30)},
      {"--fault-burn-error-at-kib", intOption(&o.faults.burnErrorAtKiB, 0, 1 << 30)},
      {"--fault-refuse-packet", intOption(&o.faults.refusePacketOnce, 0, 1 << 30)},
      {"--fault-repeat-packet", intOption(&o.faults.repeatPacket, 0, 1 << 30)},
      {"--fault-oversize-packet", intOption(&o.faults.oversizePacket, 0, 1 << 30)},
      {"--fault-bad-blank-packet", intOption(&o.faults.badBlankPacket, 0, 1 << 30)},
      {"--fault-flip-rate", [&](const std::string& v) { return ParseRate(v, &o.faults.flipRate); }},
      {"--fault-drop-rate", [&](const std::string& v) { return ParseRate(v, &o.faults.dropRate); }},
      {"--seed", intOption(&o.faults.seed, 0, 0xFFFFFFFFLL)},
  };
  std::map<std::string, bool*> flags = {
      {"--fault-silent", &o.faults.silent},
      {"--fault-bad-info-checksum", &o.faults.badInfoChecksum},
      {"--fault-bad-dump-checksum", &o.faults.badDumpChecksum},
      {"--fault-bad-check-word", &o.faults.badCheckWord},
  };

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--quiet") {
      o.logToStderr = false;
      continue;
    }
    std::string value;
    bool hasValue = false;
    if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    if (auto f = flags.find(arg); f != flags.end() && !hasValue) {
      *f->second = true;
      continue;
    }
    auto v = valued.find(arg);
    if (v == valued.end()) return Usage("unknown option " + arg);
    if (!hasValue) {
      if (i + 1 >= argc) return Usage(arg + " needs a value");
      value = argv[++i];
    }
    if (!v->second(value)) return Usage("bad value for " + arg + ": " + value);
  }

  if (!samplePath.empty()) {
    if (!WriteFile(samplePath, torvel::sim::SampleImage())) {
      std::fprintf(stderr, "torvel-sim: cannot write %s: %s\n", samplePath.c_str(), std::strerror(errno));
      return 1;
    }
    return 0;
  }
  if (!imagePath.empty()) {
    if (!ReadFile(imagePath, &o.flash)) {
      std::fprintf(stderr, "torvel-sim: cannot read %s: %s\n", imagePath.c_str(), std::strerror(errno));
      return 1;
    }
    if (o.flash.size() > o.flashSize) {
      std::fprintf(stderr, "torvel-sim: %s has %zu bytes, more than the flash of %u; the rest is left out\n",
                   imagePath.c_str(), o.flash.size(), static_cast<unsigned>(o.flashSize));
    }
  }

  // The signals are taken by sigwait below, not by handlers: block them before the serving thread starts so
  // that it inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  torvel::sim::Simulator sim(o);
  std::string error;
  if (!sim.Start(&error)) {
    std::fprintf(stderr, "torvel-sim: cannot open a pseudo-terminal: %s\n", error.c_str());
    return 1;
  }
  std::printf("torvel-sim: serving on %s\n", sim.DevicePath().c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stopSignals, &signal);
  sim.Stop();
  return 0;
}
