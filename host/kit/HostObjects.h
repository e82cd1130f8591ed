// The host objects of the host interface, made over a document list and a menu model.
// Every host shares these; a host supplies only the two models.
#pragma once

#include "host/kit/Documents.h"
#include "host/kit/MenuModel.h"
#include "sdk/ToolIntf.h"

namespace kit {

// A new services object (count 1) over the two models, which must outlive it.
sdk::TIToolServices* CreateToolServices(DocumentList& documents, MenuModel& menu);

// A new menu item object (count 1) for a node of the model.
sdk::TIMenuItemIntf* CreateMenuItem(MenuModel& menu, const std::shared_ptr<MenuNode>& node);

// Number of host objects alive right now, of every kind made here; a test reads it
// before and after to see that everything obtained was released.
int LiveHostObjects();

} // namespace kit
