#pragma once

#include "Core/CEventRegistry.h"
#include "Core/CObject.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "Other/Interface/CParamInterfaceClientConnectorUni.h"
#include "support/ParamTestTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tal {

// An editor's end of the parameter protocol as the editor's description builds it: the client
// connector, found through the location that holds the audio instance's root, and the audio interface
// client with its visualisation end. Owned by the test; open and close it on the test's thread (the
// host's main thread). Failures are the test's.
struct CEditorProtocolEnd {
    CObject* root = nullptr;
    CParamInterfaceClientConnectorUni* connector = nullptr;
    CAudioInterfaceClient* client = nullptr;

    // audioRoot: where the instance's root object is (it stays there while the end is open).
    void open(CObject** audioRoot, CAudioInterfaceVizProcessor* viz) {
        root = new CObject;
        root->initRoot(new CEventRegistry);
        ASSERT_EQ(takeMessage(root->setPtrAttr(CString("BaseConnectorRootPtr"), audioRoot, false)), "");
        CObject* object = nullptr;
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, root, "other:param-interface-client-connector-uni",
                                                    "interface-client-connector",
                                                    {{"base-connector", "plugin.interface-base-connector"}})),
                  "");
        connector = dynamic_cast<CParamInterfaceClientConnectorUni*>(object);
        ASSERT_NE(connector, nullptr);
        // drain runs every reply fetched, however slow the build: no time budget per pass.
        connector->setReplyBudgetNanos(std::numeric_limits<std::uint64_t>::max());
        ASSERT_EQ(takeMessage(CParamTestTree::build(
                      object, root, "audio:interface-client", "interface-client",
                      {{"client-connector", "^interface-client-connector"},
                       {"group-names-param", "plugin.modMain.io-params.group-names"}})),
                  "");
        client = dynamic_cast<CAudioInterfaceClient*>(object);
        ASSERT_NE(client, nullptr);
        client->setVizProcessor(viz);
    }
    void close() {
        if (root == nullptr)
            return;
        if (client != nullptr)
            client->setVizProcessor(nullptr);
        root->release();
        root = nullptr;
        connector = nullptr;
        client = nullptr;
    }
};

} // namespace tal
