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
#include <vector>

#include <CLI/CLI.hpp>

#include "help/help_layout.h"
#include "sim/image_builder.h"
#include "sim/simulator.h"
#include "torvel_version.h"

namespace {

using torvel::sim::Faults;
using torvel::sim::Marker;
using torvel::sim::Options;

// What --help prints above the options; each option's text stands beside its definition in DefineOptions.
const char kHelpHead[] =
    "usage: torvel-sim [options]\n"
    "A virtual receiver: a boot loader on a pseudo-terminal. Prints the device path, serves until SIGINT/SIGTERM.\n"
    "SIGUSR1 switches it off (it hears and answers nothing), SIGUSR2 on again into its boot loader.\n"
    "\n";
// The same group name is given to the fault options in DefineFaultOptions and picked out by
// SetHelpLayout, so the two must stay equal for the fault options to be listed under their own
// heading.
const char kFaultsGroup[] = "faults";

// Base 0 lets strtoll read "0x" text as hexadecimal and a leading 0 as octal. The empty check is
// needed because strtoll on "" stops at once and leaves end on the terminator, which would pass as
// 0. Trailing junk ("12k") fails on *end, overflow fails on errno, and the range check follows;
// for example, "0x10" with max 255 gives 16.
bool ParseNumber(const std::string& text, long long min, long long max, long long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 0);  // decimal, or 0x... hexadecimal
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  *out = v;
  return true;
}

// The negated comparison also rejects NaN, since both comparisons are false for it. The empty
// check matters for the same reason as in ParseNumber: strtod on "" would leave end on the
// terminator and give 0. For example, "0.05" is taken and "1.5" is refused.
bool ParseRate(const std::string& text, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(v >= 0 && v <= 1)) return false;
  *out = v;
  return true;
}

// Reading to the end sets eof and fail, which is the normal ending here, so only bad() counts as a
// read failure.
bool ReadFile(const std::string& path, std::vector<uint8_t>* data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// close() flushes, and a failure to open, write or flush leaves the stream failed, so the returned
// state covers all three.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  out.close();
  return static_cast<bool>(out);
}

// Exit status 2 marks a command-line problem; the problem comes first, then the full help text.
int Usage(const CLI::App& app, const std::string& problem) {
  std::fprintf(stderr, "torvel-sim: %s\n\n%s", problem.c_str(), app.help().c_str());
  return 2;
}

// The command line: the receiver's options and what to do before serving.
struct Request {
  Options options;
  // Empty when the option was not given; main reads the file only after parsing.
  std::string imagePath;   // --image
  std::string samplePath;  // --write-sample
};

// An option with a value: set parses the text into its field, or says that it cannot. Given more than once,
// every value is checked in order and the last one counts.
CLI::Option* AddValued(CLI::App& app, const std::string& name, const std::string& type, const std::string& help,
                       std::function<bool(const std::string&)> set) {
  // CLI11 hands over every occurrence's value at once under TakeAll. Each one is applied through
  // set, so the last valid value stays in the field. The first bad value throws, and
  // ParseCommandLine turns that into a usage message with status 2.
  auto setEach = [name, set](const std::vector<std::string>& values) {
    for (const std::string& v : values) {
      if (!set(v)) throw CLI::ValidationError("bad value for " + name + ": " + v);
    }
  };
  // Each occurrence takes exactly one value, so a word after that value is not swallowed as a
  // second one.
  return app.add_option_function<std::vector<std::string>>(name, setEach, help)
      ->type_name(type)
      ->expected(1)
      ->allow_extra_args(false)  // one value after each occurrence
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// Sets an integer field from a number in [min, max], decimal or 0x... hexadecimal.
template <typename Field>
std::function<bool(const std::string&)> IntoField(Field* field, long long min, long long max) {
  // The range check comes before the cast, so min and max must fit in Field. For example,
  // --type-code 0x100 is refused by the 0..255 range instead of wrapping to 0.
  return [field, min, max](const std::string& v) {
    long long n = 0;
    if (!ParseNumber(v, min, max, &n)) return false;
    *field = static_cast<Field>(n);
    return true;
  };
}

void DefineReceiverOptions(CLI::App& app, Request& r) {
  Options& o = r.options;
  AddValued(app, "--image", "FILE", "initial flash contents (a chained image); the rest of the flash is erased",
            [&r](const std::string& v) { r.imagePath = v; return true; });
  // 128 MiB: more than any receiver has.
  AddValued(app, "--flash-size", "BYTES", "flash size (default 0x200000)", IntoField(&o.flashSize, 0, 0x8000000));
  AddValued(app, "--type-code", "N", "flash type code of the information reply (default 5: 2 MiB)",
            IntoField(&o.flashTypeCode, 0, 255));
  AddValued(app, "--info-byte", "N", "second byte of the information reply (default 0)",
            IntoField(&o.infoByte, 0, 255));
  AddValued(app, "--marker", "none|2.1|2.2", "protocol marker of the information reply (default 2.2)",
            [&o](const std::string& v) {
              static const std::map<std::string, Marker> kMarkers = {
                  {"none", Marker::None}, {"2.1", Marker::V21}, {"2.2", Marker::V22}};
              const auto m = kMarkers.find(v);
              if (m == kMarkers.end()) return false;
              o.marker = m->second;
              return true;
            });
  AddValued(app, "--format", "0|1|2", "\"transfer\" wire format; 0: 2 with a marker, 1 without (default 0)",
            IntoField(&o.transferFormat, 0, 2));
  AddValued(app, "--pace", "BAUD", "delay every byte as a line at this rate would (11 bits a byte)",
            IntoField(&o.paceBaud, 0, 10000000));
  AddValued(app, "--link", "PATH", "also make a symbolic link PATH to the device",
            [&o](const std::string& v) { o.symlink = v; return true; });
  AddValued(app, "--data-timeout", "MS", "silence that ends a data phase (default 10000)",
            IntoField(&o.dataTimeoutMs, 1, 3600000));
  AddValued(app, "--start-after", "MS", "switched on late: hears and answers nothing for MS after it starts",
            IntoField(&o.startAfterMs, 0, 86400000));
  app.add_flag("--firmware-after-reboot", o.firmwareAfterReboot,
               "\"reboot\" starts the firmware: the boot loader answers no more (until SIGUSR1, SIGUSR2)");
  AddValued(app, "--off-after-reboot", "MS",
            "\"reboot\" switches it off for MS, then on again into its boot loader",
            IntoField(&o.offAfterRebootMs, 0, 86400000));
  AddValued(app, "--write-sample", "FILE", "write the sample image to FILE and exit",
            [&r](const std::string& v) { r.samplePath = v; return true; });
  // This only clears the flag: ParseCommandLine sets logToStderr to true before the options are
  // defined, so logging is the default.
  app.add_flag_callback("--quiet", [&o] { o.logToStderr = false; }, "no log on stderr");
  app.set_version_flag("--version", std::string("torvel-sim ") + torvel::kVersion, "print the version and exit");
  app.set_help_flag("-h,--help", "this text");
}

void DefineFaultOptions(CLI::App& app, Faults& f) {
  // This changes the defaults for options added from here on, so every option below lands in the
  // faults group. The receiver options must therefore be defined first, as ParseCommandLine does.
  app.option_defaults()->group(kFaultsGroup);
  AddValued(app, "--fault-wrong-echo", "K", "wrong echo for the first K \"comtest\" commands",
            IntoField(&f.wrongEchoHandshakes, 0, 1000000));
  app.add_flag("--fault-silent", f.silent, "never answer anything");
  AddValued(app, "--fault-silent-after", "WORD", "say nothing more after a command line beginning with WORD",
            [&f](const std::string& v) { f.silentAfter = v; return !v.empty(); });
  AddValued(app, "--fault-error-block", "K", "answer \"E\" to data block K of \"transfer\"/\"transferraw\"",
            IntoField(&f.errorBlock, 0, 1 << 30));
  AddValued(app, "--fault-error-times", "N", "... N times in a row (default 1)", IntoField(&f.errorTimes, 0, 1000000));
  AddValued(app, "--fault-unknown-reply-block", "K", "answer '?' to data block K",
            IntoField(&f.unknownReplyBlock, 0, 1 << 30));
  AddValued(app, "--fault-bad-ack-block", "K", "format 2: a wrong acknowledgement for block K, once",
            IntoField(&f.badAckBlock, 0, 1 << 30));
  // HandleVersion spends one unit of this count per information reply, so 1 << 30 keeps the
  // checksum wrong for every reply a session will realistically ask for.
  app.add_flag_callback("--fault-bad-info-checksum", [&f] { f.badInfoChecksums = 1 << 30; },
                        "information reply with a wrong checksum, every time");
  AddValued(app, "--fault-bad-info-checksums", "N", "... the first N times only",
            IntoField(&f.badInfoChecksums, 0, 1 << 30));
  AddValued(app, "--fault-cut-info-replies", "N", "the first N information replies stop after half their body",
            IntoField(&f.cutInfoReplies, 0, 1 << 30));
  AddValued(app, "--fault-burn-error-at-kib", "K", "burn error report once the burn passes K KiB",
            IntoField(&f.burnErrorAtKiB, 0, 1 << 30));
  AddValued(app, "--fault-burn-wrong-byte-at", "A",
            "every burn that writes flash offset A leaves that byte inverted, and\nreports success as usual",
            IntoField(&f.burnWrongByteAt, 0, 0x7FFFFFF));  // in 128 MiB
  app.add_flag("--fault-bad-dump-checksum", f.badDumpChecksum, "plain dump with a wrong checksum");
  AddValued(app, "--fault-refuse-packet", "K", "packeted dump: packet K corrupted once",
            IntoField(&f.refusePacketOnce, 0, 1 << 30));
  AddValued(app, "--fault-repeat-packet", "K", "packeted dump: packet K sent again instead of K + 1, once",
            IntoField(&f.repeatPacket, 0, 1 << 30));
  AddValued(app, "--fault-oversize-packet", "K", "packeted dump: packet K announced with length 2048, once",
            IntoField(&f.oversizePacket, 0, 1 << 30));
  AddValued(app, "--fault-bad-blank-packet", "K", "packeted dump: packet K as a blank packet with a wrong check, once",
            IntoField(&f.badBlankPacket, 0, 1 << 30));
  app.add_flag("--fault-bad-check-word", f.badCheckWord, "packeted dump: the first check word wrong, once");
  AddValued(app, "--fault-vanish-in", "WORD",
            "vanish as an unplugged adapter (close the line, serve no more) in the first\n"
            "command line beginning with WORD, ...",
            [&f](const std::string& v) { f.vanishIn = v; return !v.empty(); });
  AddValued(app, "--fault-vanish-after", "N",
            "... once N bytes after its \"\\r\" have come (default 0: at the \"\\r\", unechoed)",
            IntoField(&f.vanishAfterBytes, 0, 1 << 30));
  AddValued(app, "--fault-flip-rate", "P", "probability that a byte sent is flipped",
            [&f](const std::string& v) { return ParseRate(v, &f.flipRate); });
  AddValued(app, "--fault-drop-rate", "P", "probability that a byte sent is dropped",
            [&f](const std::string& v) { return ParseRate(v, &f.dropRate); });
  AddValued(app, "--seed", "N", "seed for the flip and drop faults (default 1)", IntoField(&f.seed, 0, 0xFFFFFFFFLL));
}

void SetHelpLayout(CLI::App& app) {
  using torvel::HelpSection;
  // Options without a group fall into the "Options" section, and those in kFaultsGroup are listed
  // under "faults:".
  app.formatter(std::make_shared<torvel::HelpLayout>(
      kHelpHead,
      std::vector<HelpSection>{{HelpSection::Lists::Options, "Options", "", 28},
                               {HelpSection::Lists::Options, kFaultsGroup, std::string(kFaultsGroup) + ":", 33}},
      ""));
}

// The problem a parse error stands for, in this program's words where it has them.
std::string Problem(const CLI::App& app, const CLI::ParseError& e) {
  const std::string what = e.what();
  // Only a value-count mismatch is rewritten, and only when the text before ':' names a defined
  // option and says something is missing. For example, "--image: 1 required FILE missing" becomes
  // "--image needs a value"; every other error keeps CLI11's own text.
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    // CLI11 begins it with the option's name: "--image: 1 required FILE missing".
    const std::string name = what.substr(0, what.find(':'));
    if (what.find(" missing") != std::string::npos && app.get_option_no_throw(name) != nullptr) {
      return name + " needs a value";
    }
  }
  return what;
}

// Parses the command line into r. -1: go on; else the exit status, with help, version or problem told.
int ParseCommandLine(int argc, char** argv, Request& r) {
  // This is set before the options are defined, so that --quiet, whose callback clears it, has
  // something to override.
  r.options.logToStderr = true;
  CLI::App app("torvel-sim", "torvel-sim");
  SetHelpLayout(app);
  // Unknown arguments are collected instead of failing the parse, so the check after the try block
  // can report them in this program's words.
  app.allow_extras();  // told below in this program's words
  DefineReceiverOptions(app, r);
  DefineFaultOptions(app, r.options.faults);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion& e) {
    std::printf("%s\n", e.what());
    return 0;
  } catch (const CLI::ParseError& e) {
    return Usage(app, Problem(app, e));
  }
  // Only the first extra is reported, cut at '=' so that "--bogus=3" is named "unknown option
  // --bogus".
  if (const std::vector<std::string> extra = app.remaining(); !extra.empty()) {
    return Usage(app, "unknown option " + extra.front().substr(0, extra.front().find('=')));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  Request request;
  // A status of 0 or more means help, version or a problem has already been printed; -1 goes on to
  // serving.
  if (const int status = ParseCommandLine(argc, argv, request); status >= 0) return status;
  Options& o = request.options;
  const std::string& imagePath = request.imagePath;
  const std::string& samplePath = request.samplePath;

  // --write-sample wins over everything else: it writes the sample image with its default main
  // slot and seed, then exits without reading --image or opening a pseudo-terminal.
  if (!samplePath.empty()) {
    if (!WriteFile(samplePath, torvel::sim::SampleImage())) {
      std::fprintf(stderr, "torvel-sim: cannot write %s: %s\n", samplePath.c_str(), std::strerror(errno));
      return 1;
    }
    return 0;
  }
  if (!imagePath.empty()) {
    // errno here is whatever the failed open or read left behind.
    if (!ReadFile(imagePath, &o.flash)) {
      std::fprintf(stderr, "torvel-sim: cannot read %s: %s\n", imagePath.c_str(), std::strerror(errno));
      return 1;
    }
    // A too-large image is only a warning: the program goes on to serve.
    if (o.flash.size() > o.flashSize) {
      std::fprintf(stderr, "torvel-sim: %s has %zu bytes, more than the flash of %u; the rest is left out\n",
                   imagePath.c_str(), o.flash.size(), static_cast<unsigned>(o.flashSize));
    }
  }

  // The signals are taken by sigwait below, not by handlers: block them before the serving thread starts so
  // that it inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  for (int taken : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) sigaddset(&signals, taken);
  // pthread_sigmask must run before sim.Start, since a thread inherits its creator's mask; a
  // serving thread with these signals unblocked could take a signal meant for the sigwait loop
  // below.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  torvel::sim::Simulator sim(o);
  std::string error;
  if (!sim.Start(&error)) {
    std::fprintf(stderr, "torvel-sim: cannot open a pseudo-terminal: %s\n", error.c_str());
    return 1;
  }
  // The explicit flush matters when stdout is a pipe and therefore fully buffered: a script
  // waiting for the device path would otherwise not see it until exit.
  std::printf("torvel-sim: serving on %s\n", sim.DevicePath().c_str());
  std::fflush(stdout);
  for (;;) {
    int signal = 0;
    // sigwait returns an error number rather than setting errno; on any error the loop just waits
    // again.
    if (sigwait(&signals, &signal) != 0) continue;
    if (signal == SIGUSR1) {
      sim.SwitchOff();
    } else if (signal == SIGUSR2) {
      sim.SwitchOn();
    } else {
      // SIGINT and SIGTERM are the only other signals in the set, and both end serving.
      break;
    }
  }
  // Stop runs only after the loop has ended; SwitchOff and SwitchOn leave the simulator running.
  sim.Stop();
  return 0;
}
