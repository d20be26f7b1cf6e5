/*
 * Turns one receiver's run into a single JSON object. The start time becomes ISO 8601 UTC text,
 * worked out by hand from the epoch seconds. The record's fields are copied across, and when the
 * command named image files, each file is hashed with SHA-256 at the moment the object is built.
 * Neither function keeps any state.
 */
#include "cli/run_record.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "cli/sha256.h"

namespace torvel::cli {

std::string IsoUtc(std::chrono::system_clock::time_point t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  // Civil date from days since 1970 (proleptic Gregorian): no gmtime, whose thread safety differs by platform.
  long long days = static_cast<long long>(seconds) / 86400;
  // C++ division truncates toward zero, so a time before 1970 leaves rest negative. Moving one day
  // from days into rest makes the split a floor: -1 s gives days -1 and rest 86399, which prints
  // 1969-12-31T23:59:59Z.
  long long rest = static_cast<long long>(seconds) % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  // Traced for 0 s: days 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, mp 10, day
  // 1, month 1, year 1970.
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long dayOfEra = days - era * 146097;
  const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long mp = (5 * dayOfYear + 2) / 153;
  const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  // Months are counted from March here, so January and February belong to the following year,
  // hence the +1.
  const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char text[64];  // room for any year the arithmetic can give, not only four digits
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", year, month, day, rest / 3600,
                rest / 60 % 60, rest % 60);
  return text;
}

Json RecordJson(const RunRecord& record) {
  Json json = {{"time", IsoUtc(record.start)},
               {"port", record.port},
               {"command", record.command},
               {"result", record.result},
               {"message", record.message},
               {"seconds", std::round(record.seconds * 1000) / 1000},
               {"bytes", record.bytes},
               {"receiver", record.receiver},
               {"port_identity", record.portIdentity}};
  if (record.images) {
    Json images = Json::array();
    for (const std::string& path : *record.images) {
      const std::string digest = FileSha256(path);
      // FileSha256 gives "" for a file it cannot read whole, which is stored as null rather than
      // an empty digest.
      images.push_back({{"path", path}, {"sha256", digest.empty() ? Json(nullptr) : Json(digest)}});
    }
    json["image"] = images;
  }
  return json;
}

}  // namespace torvel::cli
