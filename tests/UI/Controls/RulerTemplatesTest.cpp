// The product description's ruler label readout: "ui:ruler-readout" makes an in-place readout that
// shows the label text the ruler hands it and stands where the ruler puts it (a window overlay).
#include "Core/CAttrMap.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CReadOutAlt.h"
#include "UI/Controls/DescriptionTemplateTree.h"
#include "support/StreamTestHelpers.h"

#include <gtest/gtest.h>

namespace tal {
namespace {

using RulerTemplates = CDescriptionTemplateTree;

TEST_F(RulerTemplates, ALabelReadoutShowsItsTitleAsAWindowOverlay) {
    CAttrMap init;   // what a ruler gives each label readout
    init.findOrAdd("element")->value.setInt(3);
    init.findOrAdd("opacity")->value.setInt(0);
    init.findOrAdd("title")->value.setText(CString("-12"));
    init.findOrAdd("text-alignment-v")->value.setText(CString("center"));
    init.findOrAdd("virtual-keyboard-tag")->value.setText(CString());
    CObject* made = nullptr;
    CError* error = bar->createChild(made, CString("ui:ruler-readout"), CString("label"), true, &init, nullptr);
    ASSERT_EQ(error, nullptr) << error->message().narrowed().chars8();
    auto* readout = dynamic_cast<CReadOutAlt*>(made);
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(test::utf8Of(readout->text()), "-12");
    EXPECT_EQ(readout->getIntAttr("element"), 3);
    ASSERT_NE(readout->area(), nullptr);
    EXPECT_EQ(readout->area()->placement(), CViewArea::kPlaceWindowOverlay);
    ASSERT_EQ(readout->setAttr(CString("title"), CString("6"), true), nullptr);
    EXPECT_EQ(test::utf8Of(readout->text()), "6");
}

} // namespace
} // namespace tal
