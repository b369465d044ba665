// The budget of file system changes that disk::fail_changes_after sets,
// shared by the files of the disk layer: every change asks first.
#pragma once

namespace platform::disk::detail {

// True while changes may go on; false, with errno EIO, once the budget is
// spent.
bool may_change();

}  // namespace platform::disk::detail
