#include "app/usage.h"

#include "base/text.h"

std::string usageText() {
  return "quillmor-collect gathers evidence from a machine that may be infected.\n"
         "\n"
         "  quillmor-collect [options]            collect and write one encrypted ZIP file\n"
         "  quillmor-collect open <file.zip>      check and unpack a collection (on your own computer)\n"
         "  quillmor-collect keygen               make a key pair for -recipient\n"
         "  quillmor-collect leads <file>...      the leads in event log files, folders of them or packages\n"
         "  quillmor-collect timeline <zip>...    the packages' timeline for Timesketch (-o FILE, --csv)\n"
         "  quillmor-collect licenses             the licences of this program and of the libraries in it\n"
         "\n"
         "Run it as root or administrator. Without those rights it still works, but sees much less.\n"
         "\n"
         "Options\n"
         "  -out <folder>        where the file is written (default: the folder of this program, such as "
         "your USB stick)\n"
         "  -case <name>         a name for the case, used in the file name\n"
         "  -days <n>            how far back recent files and system journals go (default 30)\n"
         "  -quick               about a minute: no file timeline, no package check, smaller logs\n"
         "  -full                also system registry files, and the larger Windows artefacts (Windows "
         "only)\n"
         "  -no-samples          do not copy suspicious files, only their hashes\n"
         "  -max <MB>            stop after this much data before compression (default 4096)\n"
         "  -recipient <key>     encrypt to a public key. No password is shown, only the private key opens "
         "the file.\n"
         "  -yes                 no questions and no waiting at the end, for remote use\n"
         "\n"
         "The password can be set with the environment variable QUILLMOR_PASSWORD (at least 12 characters).\n"
         "Guide: " QUILLMOR_GUIDE_URL
         "\n"
         "Open a package in the browser: " QUILLMOR_VIEWER_URL "\n";
}

std::string versionLine() { return strf("%s %s\n", programName, QUILLMOR_VERSION); }
