// The library's process-wide objects, all defined in this one file so that
// their order is fixed: C++ constructs the objects of one translation unit in
// the order of their definitions when the library is loaded, and destroys
// them in the reverse order when it is unloaded (a log terminates in its
// destructor, deleting a log file that stayed empty).
//
// Order: systemLog, then errorLog, then the class-wide members of the
// search-engine handler base (its journal and semaphore sections and their
// maps), which are so destroyed before the logs they may still write to.
#include "diagnostics/log.h"

CLog systemLog("Pelvo.log", 0x5C, nullptr);
CLog errorLog("PelvoError.log", 0x04, nullptr);

#include "searchengine/se_handler.h"

VXCriticalSection CSEHandlerImpl::journalSection;
VXCriticalSection CSEHandlerImpl::s_semaphoreSection;
std::map<vxstring, ULONG> CSEHandlerImpl::s_semaphores;
std::map<vxstring, ULONG> CSEHandlerImpl::jMap;
