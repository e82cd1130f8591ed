// The host objects of the host interface, made over a document list and a menu model.
// Every host shares these; a host supplies only the two models.
#pragma once

#include "host/kit/Documents.h"
#include "host/kit/MenuModel.h"
#include "sdk/ToolIntf.h"

namespace kit {

// A new services object (count 1) over the two models, which must outlive it.
//
// The editor objects follow the buffer rules every host honours: a reader reads the
// buffer as it was when made; a writer collects CopyTo, DeleteTo and Insert against the
// buffer as it was when made and lands them as one TextBuffer::Apply (one undo step) on
// its last Release, the rest of the original following; while a writer is open on a
// buffer, CreateWriter gives null (two writers would rewrite each other's original) and
// a position set through a view waits until the writer has landed.
sdk::TIToolServices* CreateToolServices(DocumentList& documents, MenuModel& menu);

// A new menu item object (count 1) for a node of the model.
sdk::TIMenuItemIntf* CreateMenuItem(MenuModel& menu, const std::shared_ptr<MenuNode>& node);

// Number of host objects alive right now, of every kind made here; a test reads it
// before and after to see that everything obtained was released.
int LiveHostObjects();

} // namespace kit
