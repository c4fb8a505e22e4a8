#pragma once
#include "Core/CApplication.h"
#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "support/StreamTestHelpers.h"

#include <gtest/gtest.h>

namespace tal::test {

// One attribute of an object of the shared description (at path) changed for the while, e.g. a
// switch of the "project" object that the instances made meanwhile read; restored by the destructor.
class CSharedAttrOverride {
public:
    CSharedAttrOverride(const char* path, const char* attr, const char* value)
        : mObject(CApplication::sharedObject()->findObject(CString(path))), mAttr(attr) {
        EXPECT_NE(mObject, nullptr) << path;
        if (mObject == nullptr)
            return;
        if (CAttrValue* old = mObject->attrs().findValue(mAttr))
            mSaved = old->asText();
        EXPECT_EQ(takeMessage(mObject->setAttr(mAttr, CString(value), true)), "");
    }
    ~CSharedAttrOverride() {
        if (mObject != nullptr) {
            EXPECT_EQ(takeMessage(mObject->setAttr(mAttr, mSaved, true)), "");
        }
    }
    CSharedAttrOverride(const CSharedAttrOverride&) = delete;
    CSharedAttrOverride& operator=(const CSharedAttrOverride&) = delete;

private:
    CObject* mObject;
    CString mAttr;
    CString mSaved;
};

} // namespace tal::test
