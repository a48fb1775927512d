// Small helpers the settings pages use on their dialog's controls.
#pragma once

#include <string>

#include "controlcentre/services/recordset.h"
#include "platform/framework/afx.h"

namespace ccapp {

void setSliderRange(framework::CWnd& page, int id, int min, int max);
void setSlider(framework::CWnd& page, int id, int position);
int slider(framework::CWnd& page, int id);
void setComboSelection(framework::CWnd& page, int id, int index);
int comboSelection(framework::CWnd& page, int id);
void addComboItems(framework::CWnd& page, int id, const UINT* stringIds, int count);
void setItemText(framework::CWnd& page, int id, const std::string& text);
std::string itemText(framework::CWnd& page, int id);
void enableItem(framework::CWnd& page, int id, bool enable);
std::string loadString(UINT id);
// String `firstId + index` when index is in 0 .. count - 1, "" otherwise.
std::string tableString(UINT firstId, int index, int count);
// Position of the first record whose DWORD `index` equals `number`, the set
// left on it; RS_NO_VALUE when none has it.
int findRecord(CRegRecordSet& set, const std::string& index, unsigned number);
// (Re)opens a record set on the list named by string `listId` under the
// settings key. A set counts its records when it opens, so a page reopens
// its sets when shown to see what other pages added or deleted meanwhile.
void openList(CRegRecordSet& set, UINT listId);

}  // namespace ccapp
