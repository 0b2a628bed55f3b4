// The conference client's invitation mail window: no copy-to-self row, and a taller message body.
#pragma once

#include "client/views/shared/Shared.Form.InviteByQuorvaneMail.h"

class TFormInviteByQuorvaneMailHX : public TFormInviteByQuorvaneMail {
  public:
    static constexpr float cBodyHeightHX = 348;

    template <class... A>
    explicit TFormInviteByQuorvaneMailHX(A&&... lArgs) : TFormInviteByQuorvaneMail(std::forward<A>(lArgs)...) {
        SetName(u"FormInviteByQuorvaneMailHX");
        UseClientLayout(cBodyHeightHX);
    }
};
