// Any bytes as an archive, stored or compressed.
#include "restore_check.h"

QAV_FUZZ_TARGET(restore) { qav::fuzz::restoreAndCheck(data, size); }
