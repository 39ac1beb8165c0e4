/*
 * Turns the quarantine commands into calls on Quarantine: it opens the folder from the path the
 * user wrote, lists its manifest records, and restores chosen records before forgetting them. Both
 * commands open the folder without creating it and read every record once through ReadRecords. Any
 * unreadable line, unknown ID or failed restore makes the exit code a failure, but the remaining
 * work is still done. Restore runs before Forget, so the manifest loses only the records whose
 * files were put back.
 */
#include "cli/QuarantineCommands.h"

#include <algorithm>
#include <set>

#include "cli/Formats.h"

namespace cli {
namespace {

void Complain(Environment& env, const std::string& what, const std::string& reason) {
  env.err << "vkt-scan: " << PrintableName(what) << ": " << PrintableName(reason) << '\n';
}

// The manifest's records; a line that is not one is named and left as it is.
os::Result<std::vector<QuarantineRecord>> ReadRecords(Quarantine& quarantine, const std::string& folder,
                                                      Environment& env, bool& complete) {
  std::vector<int> bad_lines;
  os::Result<std::vector<QuarantineRecord>> records = quarantine.Records(bad_lines);
  // A failed read is returned as it is, and callers stop on it; `complete` is only ever set to
  // false here, never back to true.
  if (!records) {
    Complain(env, folder, "cannot read the manifest: " + records.reason());
    complete = false;
  }
  // The bad lines are only reported, so the records that did parse are still listed or restored.
  for (int line : bad_lines) {
    Complain(env, folder, "line " + std::to_string(line) + " of the manifest is not a record; left as it is");
    complete = false;
  }
  return records;
}

}  // namespace

os::Result<std::unique_ptr<Quarantine>> OpenQuarantine(const std::string& folder, bool create, Environment& env,
                                                       std::uint64_t move_limit) {
  const os::Result<std::string> full = env.files.FullPath(folder);
  os::Result<std::unique_ptr<Quarantine>> opened =
      full ? Quarantine::Open(env.files, *full, create, move_limit)
           : os::Result<std::unique_ptr<Quarantine>>(full.status());
  if (!opened) return os::Status::Failed("cannot be used as the quarantine folder: " + opened.reason());
  return opened;
}

int ListQuarantined(const std::string& folder, OutputFormat format, Environment& env) {
  os::Result<std::unique_ptr<Quarantine>> quarantine = OpenQuarantine(folder, false, env);
  if (!quarantine) {
    Complain(env, folder, quarantine.reason());
    return kExitFailed;
  }
  bool complete = true;
  const os::Result<std::vector<QuarantineRecord>> records = ReadRecords(**quarantine, folder, env, complete);
  if (!records) return kExitFailed;
  std::string lines;
  for (const QuarantineRecord& record : *records) {
    // The JSON form is the manifest line itself, written with the system name encoding, so it can
    // be parsed the way a manifest line is.
    if (format == OutputFormat::kJsonLines)
      lines += ManifestLine(record, kSystemNames);
    else
      lines += PrintableName(record.id) + " " + PrintableName(record.moved) + " " + PrintableName(record.path) +
               ": " + PrintableName(record.entry) + "\n";
  }
  env.out << lines << std::flush;
  // Records are printed even when a bad line was reported, but the exit code still says failed.
  return complete ? kExitClean : kExitFailed;
}

int RestoreQuarantined(const std::string& folder, const std::vector<std::string>& ids, const std::string& restore_to,
                       Environment& env) {
  os::Result<std::unique_ptr<Quarantine>> quarantine = OpenQuarantine(folder, false, env);
  if (!quarantine) {
    Complain(env, folder, quarantine.reason());
    return kExitFailed;
  }
  // The folder the admin names is taken as named, once, without links.
  std::unique_ptr<os::OwnFolder> into;
  if (!restore_to.empty()) {
    const os::Result<std::string> full = env.files.FullPath(restore_to);
    os::Result<std::unique_ptr<os::OwnFolder>> opened =
        full ? env.files.OpenFolderNoLinks(*full) : os::Result<std::unique_ptr<os::OwnFolder>>(full.status());
    if (!opened) {
      Complain(env, restore_to, "cannot be restored to: " + opened.reason());
      return kExitFailed;
    }
    into = std::move(*opened);
  }
  bool complete = true;
  const os::Result<std::vector<QuarantineRecord>> records = ReadRecords(**quarantine, folder, env, complete);
  if (!records) return kExitFailed;

  // `wanted` starts with every asked ID, and each recorded ID is erased from it, so only IDs the
  // manifest lacks remain to be reported.
  std::set<std::string> wanted(ids.begin(), ids.end());
  for (const QuarantineRecord& record : *records) wanted.erase(record.id);
  for (const std::string& id : ids) {
    if (wanted.count(id)) {
      Complain(env, id, "not held in " + folder);
      complete = false;
    }
  }
  const char separator = env.files.Separator();
  // For example, "q" becomes "q\" with a backslash separator, so each restored line shows "q\ID".
  const std::string shown = folder.back() == separator || folder.back() == '/' ? folder : folder + separator;
  std::set<std::string> restored;
  for (const QuarantineRecord& record : *records) {
    // An empty `ids` means every record is restored.
    if (!ids.empty() && std::find(ids.begin(), ids.end(), record.id) == ids.end()) continue;
    // When the manifest has more than one line with an ID, only the first successful restore
    // counts; a failed one leaves a later line with that ID free to try.
    if (restored.count(record.id)) continue;
    const os::Status put_back = (*quarantine)->Restore(record, into.get());
    const std::string path = PrintableName(record.path);
    if (put_back) {
      restored.insert(record.id);
      env.out << path << ": Restored from " << PrintableName(shown + record.id) << ".\n";
    } else {
      complete = false;
      env.out << path << ": Not restored (" << PrintableName(put_back.reason()) << ").\n";
    }
  }
  env.out << std::flush;
  // Forget runs once, after all restores. If it fails, the files are back in place but still
  // listed, and the run exits failed.
  if (!restored.empty()) {
    if (const os::Status forgotten = (*quarantine)->Forget(restored); !forgotten) {
      Complain(env, folder, "the manifest still lists what was restored: " + forgotten.reason());
      complete = false;
    }
  }
  return complete ? kExitClean : kExitFailed;
}

}  // namespace cli
