#include "sim/link_publisher.h"

namespace sim {

LinkPublisher::LinkPublisher(K3820Sim& sim) : sim_(sim) {
    publish(sim_.linkState());
    sim_.setLinkListener([](LinkEvent, const LinkState& s) { publish(s); });
}

LinkPublisher::~LinkPublisher() { sim_.setLinkListener(nullptr); }

void LinkPublisher::publish(const LinkState&) {}

}  // namespace sim
