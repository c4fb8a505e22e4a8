// scripts/setup while another package manager holds apt's locks, as on a fresh machine running its
// automatic updates: it says so in one line before it waits, lets apt wait for dpkg's lock, tries
// apt-get update again while the package lists' lock is held, and gives up with apt's own error
// once its wait is over. apt-get, dpkg-query, locale and sudo are stand-ins on PATH: apt-get
// answers each call with the next outcome the case gives (the last one repeats) and writes the
// call where the script's output goes, so the output shows the order of both.
#include "support/TempFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>

namespace setup_script_test {

using tal::test::quoted;
using tal::test::TempFolder;

// The stand-in of apt-get. An outcome "lists" or "frontend" is apt's refusal when that lock is held
// (exit 100), "missing" its refusal of an unknown package; "ok" succeeds.
constexpr const char* kAptGet = R"sh(#!/bin/bash
command= timeout=
for a; do
  case $a in
    update|install) command=${command:-$a} ;;
    DPkg::Lock::Timeout=*) timeout=${a#*=} ;;
  esac
done
[ "$command" = install ] && command="install ${*: -1}"
wait="no wait"; [ "${timeout:-0}" -gt 0 ] && wait="waits"
echo "apt-get $command ($wait)" >&3
calls="$STUB_STATE/${command%% *}"
n=$(cat "$calls" 2>/dev/null || echo 0)
echo $((n + 1)) > "$calls"
if [ "${command%% *}" = update ]; then outcomes=($STUB_UPDATE); else outcomes=($STUB_INSTALL); fi
outcome=${outcomes[n]:-${outcomes[-1]}}
case $outcome in
  ok) exit 0 ;;
  lists) echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)"
         echo "E: Unable to lock directory /var/lib/apt/lists/" ;;
  frontend) echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4343 (unattended-upgr)"
            echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" ;;
  missing) echo "E: Unable to locate package ${*: -1}" ;;
esac >&2
exit 100
)sh";
// Every package is installed but sox; the decimal-comma locale is there.
constexpr const char* kDpkgQuery = R"sh(#!/bin/bash
[ "${*: -1}" = sox ] && exit 1
printf 'install ok installed'
)sh";
constexpr const char* kLocale = "#!/bin/sh\nprintf 'C\\nC.utf8\\nde_DE.utf8\\nPOSIX\\n'\n";
constexpr const char* kSudo = "#!/bin/sh\nexec \"$@\"\n";

struct CLockCase {
    const char* what;
    const char* update;    // the outcomes of apt-get update's calls
    const char* install;   // and of apt-get install's
    int lockWait;          // TAL_SETUP_LOCK_WAIT, seconds (0: the script's own)
    int status;
    const char* output;    // the script's output with apt-get's calls
    // A line that may come any number of times (the tries while the wait lasts), left out of `output`.
    const char* repeated = "";
};

void PrintTo(const CLockCase& c, std::ostream* out) { *out << c.what; }

class SetupScript : public ::testing::TestWithParam<CLockCase> {};

TEST_P(SetupScript, WaitsForAnotherPackageManagerSayingSoFirst) {
    const CLockCase& c = GetParam();
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string bin = folder.file("bin");
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    struct CStandIn {
        const char* name;
        const char* text;
    };
    for (const CStandIn& standIn : {CStandIn{"apt-get", kAptGet}, CStandIn{"dpkg-query", kDpkgQuery},
                                    CStandIn{"locale", kLocale}, CStandIn{"sudo", kSudo}}) {
        const std::string path = bin + "/" + standIn.name;
        tal::test::writeWholeFile(path, standIn.text);
        ASSERT_EQ(chmod(path.c_str(), 0755), 0) << path;
    }
    std::ostringstream arguments;
    arguments << quoted("PATH=" + bin + ":" + std::getenv("PATH")) << " " << quoted("STUB_STATE=" + folder.path())
              << " " << quoted(std::string("STUB_UPDATE=") + c.update) << " "
              << quoted(std::string("STUB_INSTALL=") + c.install);
    if (c.lockWait > 0)
        arguments << " TAL_SETUP_LOCK_WAIT=" << c.lockWait;
    arguments << " " << quoted(TAL_SETUP_SCRIPT) << " 3>&1";
    const tal::test::ToolRun run = tal::test::runTool("/usr/bin/env", arguments.str());
    EXPECT_EQ(run.status, c.status) << run.output;
    std::string output = run.output;
    const std::string repeated = c.repeated;
    for (std::size_t at = 0; !repeated.empty() && (at = output.find(repeated)) != std::string::npos;)
        output.erase(at, repeated.size());
    EXPECT_EQ(output, c.output) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Locks, SetupScript,
    ::testing::Values(
        CLockCase{"NoLockHeld", "ok", "ok", 0, 0,
                  "setup: installing sox\n"
                  "apt-get update (no wait)\n"
                  "apt-get install sox (no wait)\n"},
        // apt's lock timeout does not cover the lists' lock: the script tries again.
        CLockCase{"ListsLockHeldForTwoTries", "lists lists ok", "ok", 0, 0,
                  "setup: installing sox\n"
                  "apt-get update (no wait)\n"
                  "setup: waiting for another package manager to finish (/var/lib/apt/lists/lock is held by "
                  "process 4242 (apt-get))\n"
                  "apt-get update (waits)\n"
                  "apt-get update (waits)\n"
                  "apt-get install sox (no wait)\n"},
        // dpkg's lock: apt itself waits, given a timeout.
        CLockCase{"DpkgLockHeldAtTheInstall", "ok", "frontend ok", 0, 0,
                  "setup: installing sox\n"
                  "apt-get update (no wait)\n"
                  "apt-get install sox (no wait)\n"
                  "setup: waiting for another package manager to finish (/var/lib/dpkg/lock-frontend is held by "
                  "process 4343 (unattended-upgr))\n"
                  "apt-get install sox (waits)\n"},
        // Held past the wait: apt's error, and nothing installed.
        CLockCase{"LockHeldPastTheWait", "lists", "ok", 1, 1,
                  "setup: installing sox\n"
                  "apt-get update (no wait)\n"
                  "setup: waiting for another package manager to finish (/var/lib/apt/lists/lock is held by "
                  "process 4242 (apt-get))\n"
                  "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)\n"
                  "E: Unable to lock directory /var/lib/apt/lists/\n",
                  "apt-get update (waits)\n"},
        // Any other failure ends the set-up at once, with apt's error.
        CLockCase{"OtherErrorIsNoWait", "ok", "missing", 0, 1,
                  "setup: installing sox\n"
                  "apt-get update (no wait)\n"
                  "apt-get install sox (no wait)\n"
                  "E: Unable to locate package sox\n"}),
    [](const ::testing::TestParamInfo<CLockCase>& info) { return std::string(info.param.what); });

} // namespace setup_script_test
