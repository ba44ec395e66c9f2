// The uninstaller's record reader on hostile bytes: whatever it accepts passes
// the record's checks, and the writer writes it again so that it reads back the
// same (not always the same bytes: any non-zero per-machine byte reads as 1).
#include "fuzz_target.h"
#include "uninstall_record.h"

QAV_FUZZ_TARGET(uninstall_record) {
  qav::MemoryInStream in(data, size);
  qav::UninstallRecord record;
  if (!qav::readUninstallRecord(in, record).ok()) return;
  QAV_FUZZ_CHECK(qav::checkRecord(record).ok());
  qav::StringOutStream out;
  QAV_FUZZ_CHECK(qav::writeUninstallRecord(out, record));
  QAV_FUZZ_CHECK(out.str().size() <= size);
  qav::MemoryInStream again(out.str());
  qav::UninstallRecord second;
  QAV_FUZZ_CHECK(qav::readUninstallRecord(again, second).ok() && second == record);
}
