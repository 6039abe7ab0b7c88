#include "report/timelinerows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "kit/testpaths.h"

namespace {

// A data file of the program's sources, read here as the viewer's build reads it.
nlohmann::json sourceData(const std::string& file) {
  std::ifstream in(std::string(QUILLMOR_TESTS_FOLDER) + "/../src/" + file);
  return nlohmann::json::parse(in);
}

std::vector<timelineRow> rowsOf(const std::string& line, const std::string& entry) {
  std::vector<timelineRow> rows;
  recordRows(nlohmann::ordered_json::parse(line), entry, "pc1", [&](timelineRow r) { rows.push_back(r); });
  return rows;
}

}  // namespace

// The page reads times by the same rules; its browser test compares both on these shapes too.
TEST(StampMicros, TakesRfc3339TimesOfRealDatesOnly) {
  constexpr int64_t no = INT64_MIN;  // not a time
  struct {
    const char* text;
    int64_t micros;
  } cases[] = {
      {"2024-05-02T08:15:30Z", 1714637730000000},
      {"2024-05-02T08:15:30.1234567Z", 1714637730123456},  // further digits cut, not rounded
      {"2024-05-02T08:15:30.5Z", 1714637730500000},
      {"2024-05-02T10:15:30+02:00", 1714637730000000},
      {"2024-05-02T03:45:30-04:30", 1714637730000000},
      {"2024-02-29T00:00:00Z", 1709164800000000},
      {"1970-01-01T00:00:00.000001Z", 1},
      {"9999-12-31T23:59:59Z", 253402300799000000},
      {"2023-02-29T00:00:00Z", no},
      {"2024-04-31T00:00:00Z", no},
      {"2024-13-01T00:00:00Z", no},
      {"2024-05-02T24:00:00Z", no},
      {"2024-05-02T08:60:00Z", no},
      {"2024-05-02T08:15:60Z", no},
      {"2024-05-02T08:15:30+24:00", no},
      {"2024-05-02t08:15:30Z", no},
      {"2024-05-02 08:15:30Z", no},
      {"2024-05-02T08:15:30", no},
      {"2024-05-02T08:15:30.Z", no},
      {"2024-05-02T08:15:30Zx", no},
      // A file table's times set back: 1970 itself, before it, and zero, the first of 1601.
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01T00:30:00+01:00", -1800000000},
      {"1969-12-31T23:59:59.1234567Z", -876544},
      {"1601-01-01T00:00:00.0000000Z", -11644473600000000},
      {"1601-01-01T00:30:00+01:00", no},              // 1600 in UTC: no Windows time
      {"0099-06-01T00:00:00Z", no},                   // not the year 1999
      {"9999-12-31T23:59:59-01:00", no},              // the year 10000 in UTC
      {"2024-05-02T08:15:30.1234567890123456Z", no},  // longer than any time's text
  };
  for (const auto& c : cases) {
    std::optional<int64_t> got = stampMicros(c.text);
    if (c.micros == no) {
      EXPECT_FALSE(got.has_value()) << c.text;
    } else {
      EXPECT_EQ(got.value_or(no), c.micros) << c.text;
      EXPECT_EQ(stampMicros(isoMicros(c.micros)).value_or(no), c.micros) << c.text;
    }
  }
  EXPECT_EQ(isoMicros(1714637730000000), "2024-05-02T08:15:30Z");
  EXPECT_EQ(isoMicros(1714637730000042), "2024-05-02T08:15:30.000042Z");
  EXPECT_EQ(isoMicros(-500000), "1969-12-31T23:59:59.500000Z");
  EXPECT_EQ(isoMicros(-11644473600000000), "1601-01-01T00:00:00Z");
}

TEST(RecordRows, OneRowPerTimeFieldOfItsRecordFile) {
  // A process record names one time field: a time in another field makes no row of its own.
  auto process = rowsOf(R"({"pid":4,"started":"2024-05-02T08:15:30Z","note":"2024-05-03T00:00:00Z"})",
                        "processes.jsonl");
  ASSERT_EQ(process.size(), 1u);
  EXPECT_EQ(process[0].desc, "Process started");
  EXPECT_EQ(process[0].message, "pid=4; note=2024-05-03T00:00:00Z");
  EXPECT_EQ(process[0].kind, "processes");
  EXPECT_EQ(process[0].file, "processes.jsonl");
  EXPECT_EQ(process[0].host, "pc1");

  // A file table entry has eight times.
  auto entry =
      rowsOf(R"({"path":"C:\\a.exe","created":"2024-05-01T00:00:00.0000000Z",)"
             R"("modified":"2024-05-01T00:00:00.0000000Z","changed":"2024-05-01T00:00:00.0000000Z",)"
             R"("accessed":"2024-05-01T00:00:00.0000000Z","name_created":"2024-05-02T00:00:00.0000000Z",)"
             R"("name_modified":"2024-05-01T00:00:00.0000000Z","name_changed":"2024-05-01T00:00:00Z",)"
             R"("name_accessed":"2024-05-01T00:00:00Z","in_use":true})",
             "ntfs/files-window.jsonl");
  EXPECT_EQ(entry.size(), 8u);

  // Times set back before 1970 make rows with negative microseconds, as Timesketch takes them.
  auto setBack = rowsOf(R"({"path":"C:\\a.exe","created":"1601-01-01T00:00:00.0000000Z",)"
                        R"("modified":"1969-12-31T23:59:59.0000000Z","in_use":true})",
                        "ntfs/files-window.jsonl");
  ASSERT_EQ(setBack.size(), 2u);
  EXPECT_EQ(setBack[0].micros, -11644473600000000);
  EXPECT_EQ(setBack[1].micros, -1000000);
  auto line = nlohmann::json::parse(timesketchLine(setBack[0]));
  EXPECT_EQ(line["datetime"], "1601-01-01T00:00:00Z");
  EXPECT_EQ(line["timestamp"], -11644473600000000);

  // A record file the definition does not name: every top-level time counts.
  auto other =
      rowsOf(R"({"seen":"2024-06-01T00:00:00Z","text":"not a time","inner":{"t":"2024-06-02T00:00:00Z"}})",
             "Custom/Other.JSONL");
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].kind, "Custom/Other");
  EXPECT_EQ(other[0].desc, "seen");
  EXPECT_EQ(other[0].message, "text=not a time");
}

TEST(RecordRows, TheMessageIsBoundedAndShowsWhatHidesText) {
  struct {
    std::string value;
    std::string message;
  } cases[] = {
      {"bell\x07 esc\x1b del\x7f", "text=bell\\x07 esc\\x1B del\\x7F"},
      {"a \u202e b \u2066 c", "text=a \\u202E b \\u2066 c"},
      // 5 units of "text=", then 1994: the pair would be units 2000 and 2001, so the cut
      // comes before it rather than through it.
      {std::string(1994, 'x') + "\U0001F600" + "y", "text=" + std::string(1994, 'x') + "…"},
      {std::string(1993, 'x') + "\U0001F600" + "y", "text=" + std::string(1993, 'x') + "\U0001F600…"},
      {std::string(1995, 'x'), "text=" + std::string(1995, 'x')},
  };
  for (const auto& c : cases) {
    nlohmann::ordered_json record = {{"time", "2024-05-02T08:15:30Z"}, {"text", c.value}};
    auto rows = rowsOf(record.dump(), "traces/started-programs.jsonl");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].message, c.message);
  }
  auto mixed = rowsOf(R"({"time":"2024-05-02T08:15:30Z","list":[1,null,"a",{"b":2},true],"empty":"",)"
                      R"("object":{"x":1},"nothing":null,"flag":false})",
                      "traces/started-programs.jsonl");
  ASSERT_EQ(mixed.size(), 1u);
  EXPECT_EQ(mixed[0].message, R"(list=1,,a,{"b":2},true; flag=false)");
}

TEST(ManifestRows, TheCollectionAndTheMachineStart) {
  auto manifest = nlohmann::ordered_json::parse(
      R"({"started":"2024-05-09T00:00:00Z","finished":"not yet","host":{"hostname":"pc1","booted":"2024-05-01T00:00:00+02:00"}})");
  std::vector<timelineRow> rows;
  manifestRows(manifest, [&](timelineRow r) { rows.push_back(r); });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].message, "event=collection started; host=pc1");
  EXPECT_EQ(rows[1].desc, "Computer started (last boot)");
  EXPECT_EQ(rows[1].micros, 1714514400000000);
  EXPECT_EQ(rows[1].kind, "collection");
  EXPECT_EQ(rows[1].host, "pc1");
  rows.clear();
  manifestRows(nlohmann::ordered_json::parse(R"({"host":"pc1"})"), [&](timelineRow r) { rows.push_back(r); });
  EXPECT_TRUE(rows.empty());
}

// Every time field of the definition has a label that says more than its name, and its rows
// carry that label; the viewer's browser test checks the page against the same file.
TEST(RecordRows, EveryTimeFieldIsLabelledAsTheDefinitionSays) {
  nlohmann::json data = sourceData("records/timefields.json");
  size_t fields = 0;
  for (const auto& [kind, named] : data.at("records").items()) {
    ASSERT_TRUE(named.is_object()) << kind;
    for (const auto& [field, label] : named.items()) {
      SCOPED_TRACE(kind + " " + field);
      ASSERT_TRUE(label.is_string());
      // Words that say what the time is, not the field's name again.
      EXPECT_NE(label.get<std::string>(), field);
      EXPECT_NE(label.get<std::string>().find(' '), std::string::npos);
      auto rows =
          rowsOf(nlohmann::json{{"name", "x"}, {field, "2024-05-02T08:15:30Z"}}.dump(), kind + ".jsonl");
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].desc, label.get<std::string>());
      ++fields;
    }
  }
  EXPECT_GE(fields, 20u);

  nlohmann::ordered_json manifest = {{"started", "2024-05-09T00:00:00Z"},
                                     {"finished", "2024-05-09T00:05:00Z"},
                                     {"host", {{"hostname", "pc1"}, {"booted", "2024-05-01T00:00:00Z"}}}};
  std::vector<std::string> labels;
  manifestRows(manifest, [&](timelineRow r) { labels.push_back(r.desc); });
  std::vector<std::string> want;
  for (const auto& time : data.at("manifest")) want.push_back(time.at("label").get<std::string>());
  EXPECT_EQ(labels, want);

  eventMap event = {{"TimeCreated", "2024-05-02T08:15:30Z"}, {"EventID", "1"}};
  EXPECT_EQ(eventRow(event, "events/System.evtx", "pc1")->desc,
            data.at("eventLogFiles").at("label").get<std::string>());
}

// A text cell that begins as the shared table says a formula begins gets a quote mark, in
// every column; any other start, and the timestamp, which is a number of ours even when
// negative, are left as they are.
TEST(TimelineOutput, CsvCellsThatBeginAFormulaStayText) {
  std::vector<std::string> starts = sourceData("report/csvcells.json").at("formulaStarts");
  for (const char* start : {"=", "+", "-", "@", "\t", "\r"})
    EXPECT_NE(std::find(starts.begin(), starts.end(), start), starts.end()) << start;
  auto cells = [](const timelineRow& row) {
    std::string line = timelineCsvLine(row);
    return line.substr(0, line.size() - 2);
  };
  for (const std::string& start : starts) {
    SCOPED_TRACE(visibleText(start));
    std::string text = start + "2+3";
    std::string guarded = "\"'" + text + "\"";
    timelineRow row{1714637730000000, text, text, text, text, text};
    EXPECT_EQ(cells(row), guarded + ",\"2024-05-02T08:15:30Z\"," + guarded + ",\"1714637730000000\"," +
                              guarded + "," + guarded + "," + guarded);
  }
  for (const std::string& text : {"a=1", "1+1", "'quoted", " =1", "(x)", ""}) {
    timelineRow row{1714637730000000, "started", text, "processes", "processes.jsonl", "pc1"};
    EXPECT_TRUE(startsWith(cells(row), "\"" + text + "\",")) << cells(row);
  }
  timelineRow before1970{-1'000'000, "started", "pid=4", "processes", "processes.jsonl", "pc1"};
  EXPECT_NE(cells(before1970).find(",\"-1000000\","), std::string::npos) << cells(before1970);
}

TEST(TimelineOutput, TimesketchLinesAndCsvThatNoSpreadsheetRuns) {
  timelineRow row{1714637730000042, "started",         "=cmd|' /c calc'!A0 \"x\"",
                  "processes",      "processes.jsonl", "pc1"};
  EXPECT_EQ(timesketchLine(row),
            R"({"message":"=cmd|' /c calc'!A0 \"x\"","datetime":"2024-05-02T08:15:30.000042Z",)"
            R"("timestamp_desc":"started","timestamp":1714637730000042,"kind":"processes",)"
            R"("source_file":"processes.jsonl","host":"pc1"})"
            "\n");
  EXPECT_EQ(timelineCsvLine(row),
            R"("'=cmd|' /c calc'!A0 ""x""","2024-05-02T08:15:30.000042Z","started","1714637730000042",)"
            R"("processes","processes.jsonl","pc1")"
            "\r\n");
}

TEST(EventRow, TheChannelTheEventAndItsData) {
  eventMap e = {{"TimeCreated", "2024-05-02T08:15:30.1234567Z"},
                {"EventID", "7045"},
                {"Channel", "System"},
                {"Provider", "Service Control Manager"},
                {"Computer", "pc1.example"},
                {"ServiceName", "evil"},
                {"ImagePath", "C:\\t\\e.exe"}};
  std::optional<timelineRow> row = eventRow(e, "events/System.evtx", "pc1");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->micros, 1714637730123456);
  EXPECT_EQ(row->desc, "Event logged");
  EXPECT_EQ(row->kind, "event log");
  EXPECT_EQ(row->message, "System 7045 Service Control Manager: ImagePath=C:\\t\\e.exe; ServiceName=evil");
  e["TimeCreated"] = "";
  EXPECT_FALSE(eventRow(e, "events/System.evtx", "pc1").has_value());
}
