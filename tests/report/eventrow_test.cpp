#include <gtest/gtest.h>

#include <string>

#include "collectors/eventxml.h"
#include "collectors/logs/eventread.h"
#include "report/timelinerows.h"

// A row says what the event's own System part says, whatever its data names so; a record
// recovered from a log's unused room says that it was.
TEST(EventRow, TheEventsOwnLogAndTheMarkOfARecoveredRecord) {
  const std::string xml =
      eventXML({.provider = "Microsoft-Windows-Eventlog",
                .id = "104",
                .channel = "System",
                .data = {{"TimeCreated", "2001-01-01T00:00:00.0000000Z"}, {"Recovered", "no"}},
                .userData = "<LogFileCleared><SubjectUserName>bob</SubjectUserName>"
                            "<Channel>Microsoft-Windows-Sysmon/Operational</Channel></LogFileCleared>"});
  struct {
    bool recovered;
    std::string message;
  } cases[] = {
      {false,
       "System 104 Microsoft-Windows-Eventlog: EventData.Recovered=no; "
       "EventData.TimeCreated=2001-01-01T00:00:00.0000000Z; SubjectUserName=bob; "
       "UserData.Channel=Microsoft-Windows-Sysmon/Operational"},
      {true,
       "System 104 Microsoft-Windows-Eventlog: EventData.Recovered=no; "
       "EventData.TimeCreated=2001-01-01T00:00:00.0000000Z; Recovered=yes; SubjectUserName=bob; "
       "UserData.Channel=Microsoft-Windows-Sysmon/Operational"},
  };
  for (const auto& c : cases) {
    std::optional<eventMap> e = readRecord({.number = 7, .recovered = c.recovered, .xml = xml});
    ASSERT_TRUE(e.has_value());
    std::optional<timelineRow> row = eventRow(*e, "events/System.evtx", "pc1");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->micros, 1714637730123456) << c.recovered;
    EXPECT_EQ(row->message, c.message);
  }
}
