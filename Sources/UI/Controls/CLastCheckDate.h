#pragma once
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/Controls/CTextView.h"

#include <ctime>

namespace tal {

class CObjectScheme;
class CURLOpener;

// "ui:last-check-date": the text beside the update-check button. Its "title" as described is a
// template whose "%date%" shows the day the user last asked for the update-check page; nothing is
// shown before the first time. "check" opens the page through the child "url-opener" and records
// today's date ("Mar 5, 2026") in the local application data under "last-check-date".
// Owned by the object tree; UI thread.
class CLastCheckDate : public CTextView {
public:
    static CObject* create();
    static void initScheme(CObjectScheme* scheme);
    CLastCheckDate();
    ~CLastCheckDate() override;

    [[nodiscard]] CError* initChilds() override;

    // The handler of "check".
    [[nodiscard]] virtual CError* onCheck();
    // Sets "title" from the template and the date (empty without a date).
    [[nodiscard]] CError* updateTitle();

    // A local calendar day as shown: English month abbreviation, the day without leading zero, a
    // comma and the four-digit year.
    static CString formatDate(const std::tm& day);
    // The clock the check reads; null restores the system clock. Tests only.
    static void setClockForTest(std::time_t (*clock)());

    const CString& lastDate() const noexcept { return mLastDate; }

private:
    CString mLastDate;
    CString mTitleTemplate;
    CTarget<CURLOpener> mUrlOpener;
};

} // namespace tal
