// The heap of `tembra ctags` in huge pages.
//
// A tree's tags are some hundred megabytes of small allocations kept until the file is
// written. In pages of 4 KB, first touching and then freeing them is a quarter of the
// command's time (a page fault costs microseconds in a virtual machine). glibc puts its
// heap in transparent huge pages when its tunable glibc.malloc.hugetlb is 1, but reads
// tunables only when a program starts; so the command starts itself once more with the
// tunable added to the environment's own. Setting the tunable beforehand (to 0 for the
// heap as it is) keeps the command in one process, for a profiler or a debugger.
#pragma once

// Returns at once unless argv is the ctags command without an update, glibc's heap is
// in use, the system offers transparent huge pages and the tunable is not set yet;
// otherwise does not return, unless starting again failed (the command then runs as
// it is).
void StartAgainWithHugePageHeap(char** argv);
