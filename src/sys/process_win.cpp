#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <vector>

#include "base/cmdline.h"
#include "base/text.h"
#include "sys/childprocess.h"
#include "sys/handles_win.h"
#include "sys/syserror.h"
#include "sys/windows.h"

using clock_ = std::chrono::steady_clock;

namespace {
// A pipe name nobody on the machine can guess and claim first.
std::string newPipeName() {
  static std::atomic<unsigned long long> counter{0};
  static const unsigned long long salt = [] {
    std::random_device random;
    return (static_cast<unsigned long long>(random()) << 32) ^ random();
  }();
  return strf("\\\\.\\pipe\\quillmor-%lu-%llx-%llu", GetCurrentProcessId(), salt, counter++);
}
}  // namespace

// One overlapped read of the output: the system writes into it until the read completes.
struct outputRead {
  kernelHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  OVERLAPPED ov{};
  std::vector<std::byte> buf = std::vector<std::byte>(128 * 1024);
};

// How long a cancelled read may take to complete before we stop waiting for it.
constexpr DWORD cancelWait = 3000;

struct childProcess::impl {
  kernelHandle process;
  // Holds the program and every program it starts; closing it ends all that still run, so
  // nothing a step started outlives it (PowerShell, for one, starts programs of its own).
  // None when the system refused to put the program into a job of ours.
  kernelHandle job;
  winFileHandle output;  // our end of the pipe, opened for overlapped reads
  std::unique_ptr<outputRead> rd = std::make_unique<outputRead>();
  bool reading = false, outputEnded = false, exited = false;
  DWORD status = 0;

  ~impl() {
    // First everything still running, which also closes the writing ends those held.
    job.reset();
    if (!reading) return;
    CancelIoEx(output.get(), &rd->ov);
    if (WaitForSingleObject(rd->done.get(), cancelWait) == WAIT_OBJECT_0) return;
    // Wine now and then never completes a cancelled pipe read. The system may still write
    // into the read's buffer, so it and the pipe are left to the process instead of freed.
    (void)rd.release();
    (void)output.release();
  }
};

constexpr DWORD startRetryPause = 200;  // milliseconds

// A job that ends its processes when its last handle is closed.
static kernelHandle killingJob() {
  kernelHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
    job.reset();
  return job;
}

childProcess::childProcess(std::unique_ptr<impl> p) : p(std::move(p)) {}
childProcess::~childProcess() = default;

result<std::unique_ptr<childProcess>> childProcess::start(const programRun& what) {
  auto p = std::make_unique<impl>();
  if (!p->rd->done) return std::unexpected(lastError("start", what.path));

  // A named pipe, because only such a pipe can be read with a wait that also watches the
  // program, the stop and the clock; the program's end of it is an ordinary handle.
  std::wstring pipeName = u16w(newPipeName());
  p->output.reset(CreateNamedPipeW(
      pipeName.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 64 * 1024, 64 * 1024,
      0, nullptr));
  if (!p->output) return std::unexpected(lastError("start", what.path));
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  winFileHandle programOutput(CreateFileW(pipeName.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0,
                                          &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!programOutput) return std::unexpected(lastError("start", what.path));
  winFileHandle noInput(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                    OPEN_EXISTING, 0, nullptr));
  if (!noInput) return std::unexpected(lastError("start", what.path));
  p->job = killingJob();

  // Only these two handles reach the program, not whatever else of ours is inheritable.
  SIZE_T listSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<std::byte> listBuf(listSize);
  auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuf.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &listSize))
    return std::unexpected(lastError("start", what.path));
  HANDLE inherited[] = {programOutput.get(), noInput.get()};
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                 nullptr, nullptr)) {
    error e = lastError("start", what.path);
    DeleteProcThreadAttributeList(list);
    return std::unexpected(e);
  }

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = noInput.get();
  si.StartupInfo.hStdOutput = programOutput.get();
  si.StartupInfo.hStdError = programOutput.get();
  si.lpAttributeList = list;
  std::string line = quoteArg(what.path);
  if (!what.args.empty()) {
    line += ' ';
    line += joinArgs(what.args);
  }
  std::wstring commandLine = u16w(line);
  std::u16string environment = environmentBlock(what.env);
  PROCESS_INFORMATION pi{};
  std::wstring program = u16w(what.path);
  // Suspended until it is in the job, so that nothing it starts escapes the job.
  auto create = [&] {
    return CreateProcessW(
        program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
        environment.data(), nullptr, &si.StartupInfo, &pi);
  };
  bool started = create();
  // Wine on a busy machine now and then fails to bring up the new process and says only
  // "internal error"; the same start a moment later succeeds. Windows gives this error for no
  // ordinary cause, so one more try costs nothing there.
  if (!started && GetLastError() == ERROR_INTERNAL_ERROR) {
    Sleep(startRetryPause);
    started = create();
  }
  error startError = started ? error{} : lastError("start", what.path);
  DeleteProcThreadAttributeList(list);
  if (!started) return std::unexpected(startError);
  p->process.reset(pi.hProcess);
  kernelHandle thread(pi.hThread);
  // Windows 7 refuses a job inside the job our own process may sit in; the program then
  // runs without one, and only it is ended at the deadline.
  if (p->job && !AssignProcessToJobObject(p->job.get(), p->process.get())) p->job.reset();
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    error e = lastError("start", what.path);
    TerminateProcess(p->process.get(), 1);
    return std::unexpected(e);
  }
  return std::unique_ptr<childProcess>(new childProcess(std::move(p)));
}

static DWORD waitMillis(clock_::time_point until) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(until - clock_::now()).count();
  return static_cast<DWORD>(std::clamp<decltype(left)>(left, 0, 0x7FFFFFFF));
}

childProcess::event childProcess::next(clock_::time_point until, std::span<const std::byte>& piece) {
  if (!p->outputEnded && !p->reading) {
    ResetEvent(p->rd->done.get());
    p->rd->ov = OVERLAPPED{};
    p->rd->ov.hEvent = p->rd->done.get();
    // Also when the read completes at once, the event is set and the result is taken below.
    if (!ReadFile(p->output.get(), p->rd->buf.data(), static_cast<DWORD>(p->rd->buf.size()), nullptr,
                  &p->rd->ov) &&
        GetLastError() != ERROR_IO_PENDING) {
      p->outputEnded = true;
      return event::outputEnded;
    }
    p->reading = true;
  }
  HANDLE watched[2];
  event meaning[2];
  DWORD n = 0;
  auto watch = [&](HANDLE h, event e) {
    watched[n] = h;
    meaning[n] = e;
    ++n;
  };
  if (p->reading) watch(p->rd->done.get(), event::output);
  if (!p->exited) watch(p->process.get(), event::exited);
  if (n == 0) return event::timeout;
  DWORD got = WaitForMultipleObjects(n, watched, FALSE, waitMillis(until));
  if (got >= WAIT_OBJECT_0 + n) return event::timeout;

  switch (meaning[got - WAIT_OBJECT_0]) {
    case event::output: {
      DWORD count = 0;
      p->reading = false;
      if (GetOverlappedResult(p->output.get(), &p->rd->ov, &count, FALSE)) {
        piece = std::span(p->rd->buf.data(), count);
        return event::output;
      }
      // ERROR_BROKEN_PIPE: every writer has closed its end. Any other error ends the reading too.
      p->outputEnded = true;
      return event::outputEnded;
    }
    default:
      p->exited = true;
      if (!GetExitCodeProcess(p->process.get(), &p->status)) p->status = 0;
      return event::exited;
  }
}

// The program and everything it started; the program alone when it has no job.
void childProcess::terminate() {
  if (p->job) {
    TerminateJobObject(p->job.get(), 1);
  } else if (!p->exited) {
    TerminateProcess(p->process.get(), 1);
  }
}

int64_t childProcess::exitCode() const { return p->status; }
