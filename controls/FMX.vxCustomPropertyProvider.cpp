// The client list of property providers.
#include "controls/FMX.vxCustomPropertyProvider.h"

#include <algorithm>

TvxCustomPropertyProvider::~TvxCustomPropertyProvider() {
    Clear();
}

IPropertyProviderClient* TvxCustomPropertyProvider::GetItems(int AIndex) const {
    return AIndex >= 0 && AIndex < int(FClients.size()) ? FClients[size_t(AIndex)] : nullptr;
}

void TvxCustomPropertyProvider::UpdateClients() {
    // A client may detach itself while it updates: walk a copy.
    const std::vector<IPropertyProviderClient*> clients = FClients;
    // The lookup on each turn skips a client that an earlier client's update has unlisted, so no
    // detached client is called. One added during the walk is not in the copy and is not updated
    // in this round.
    for (IPropertyProviderClient* c : clients)
        if (std::find(FClients.begin(), FClients.end(), c) != FClients.end()) c->UpdateFromProvider();
}

void TvxCustomPropertyProvider::Add(IPropertyProviderClient* AClient) {
    if (!AClient || std::find(FClients.begin(), FClients.end(), AClient) != FClients.end()) return;
    FClients.push_back(AClient);
}

void TvxCustomPropertyProvider::Remove(IPropertyProviderClient* AClient) {
    const auto at = std::find(FClients.begin(), FClients.end(), AClient);
    if (at == FClients.end()) return;
    // Unlisted before it is told: a client that calls Remove again from ProviderChanged is no
    // longer found, and the call ends there.
    FClients.erase(at);
    AClient->ProviderChanged(nullptr);
}

void TvxCustomPropertyProvider::Delete(int AIndex) {
    if (IPropertyProviderClient* c = GetItems(AIndex)) Remove(c);
}

void TvxCustomPropertyProvider::Clear() {
    // The list is emptied before any client is told, so clients that add or remove themselves in
    // ProviderChanged change FClients and not the list being walked.
    const std::vector<IPropertyProviderClient*> clients = std::move(FClients);
    FClients.clear();
    for (IPropertyProviderClient* c : clients)
        c->ProviderChanged(nullptr);
}
