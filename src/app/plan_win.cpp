#include "app/plan.h"
#include "collectors/activity/activity.h"
#include "collectors/files/files.h"
#include "collectors/files/filetable.h"
#include "collectors/files/web.h"
#include "collectors/host/netconfig.h"
#include "collectors/host/network.h"
#include "collectors/host/processes.h"
#include "collectors/host/system.h"
#include "collectors/host/users.h"
#include "collectors/logs/eventfiles.h"
#include "collectors/logs/events.h"
#include "collectors/persist/autoruns.h"
#include "collectors/persist/tasks.h"
#include "collectors/scanner/defender.h"
#include "collectors/scanner/full.h"
#include "collectors/traces/histories.h"
#include "collectors/traces/traces.h"
#include "collectors/traces/volumetraces.h"
#include "engine/plan.h"

using namespace std::chrono_literals;

// The plan, one line per collector in the order they run: its job (name, time limit, step
// function) and when it is planned. Nothing else in the program names the collectors.
static const std::vector<planEntry> planTable = {
    {{"Processes", 240s, stepProcesses}, planned::always},
    {{"Network connections", 60s, stepNetwork}, planned::always},
    {{"Firewall, routes, names", 180s, stepNetConfig}, planned::always},
    {{"System", 180s, stepSystem}, planned::always},
    {{"Users and shares", 120s, stepUsers}, planned::always},
    {{"Programs that start themselves", 240s, stepAutoruns}, planned::always},
    {{"Scheduled tasks", 180s, stepTasks}, planned::always},
    {{"Virus scanner", 120s, stepDefender}, planned::always},
    {{"Event logs, as files", 720s, stepEventFiles}, planned::always},
    {{"Event logs, as text", 600s, stepEvents}, planned::always},
    {{"Command histories", 120s, stepHistories}, planned::always},
    {{"Traces of programs on the volume", 300s, stepVolumeTraces}, planned::always},
    {{"Traces of started programs", 180s, stepTraces}, planned::always},
    {{"Traces of what users did", 300s, stepUserActivity}, planned::always},
    {{"Websites", 360s, stepWeb}, planned::always},
    {{"Recent files on the disk", 600s, stepFiles}, planned::unlessQuick},
    {{"File table", 300s, stepFileTable}, planned::unlessQuick},
    {{"Registry files", 720s, stepFull}, planned::withFull},
};

std::vector<job> plannedJobs(const options& o) { return jobsFor(planTable, o); }
