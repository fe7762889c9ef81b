#include "DeckServer/BonjourAdvertiser.h"

#include <arpa/inet.h>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <cstdlib>
#include <dns_sd.h>
#include <optional>

namespace quorvane {

struct BonjourAdvertiser::State : std::enable_shared_from_this<State> {
    State(Executor e, std::string t, std::string i)
        : executor(std::move(e)), type(std::move(t)), id(std::move(i)) {}

    Executor executor;
    std::string type;
    std::string id;
    Log log{"server"};
    DNSServiceRef service = nullptr;
    std::optional<asio::posix::stream_descriptor> socket;
    bool reportedMissingDaemon = false;

    void stop() {
        if (socket) {
            socket->cancel();
            socket->release(); // the descriptor belongs to the service reference
            socket.reset();
        }
        if (service != nullptr) {
            DNSServiceRefDeallocate(service);
            service = nullptr;
        }
    }

    void wait() {
        if (!socket) {
            return;
        }
        socket->async_wait(asio::posix::stream_descriptor::wait_read,
                           [weak = weak_from_this()](boost::system::error_code error) {
                               auto self = weak.lock();
                               if (!self || error || self->service == nullptr) {
                                   return;
                               }
                               if (DNSServiceProcessResult(self->service) !=
                                   kDNSServiceErr_NoError) {
                                   self->log.error("The Bonjour advertisement stopped");
                                   self->stop();
                                   return;
                               }
                               self->wait();
                           });
    }
};

BonjourAdvertiser::BonjourAdvertiser(Executor executor, std::string type, std::string id)
    : state_(std::make_shared<State>(std::move(executor), std::move(type), std::move(id))) {}

BonjourAdvertiser::~BonjourAdvertiser() {
    state_->stop();
}

void BonjourAdvertiser::advertise(std::uint16_t port) {
    state_->stop();
    ::setenv("AVAHI_COMPAT_NOWARN", "1", 0);

    TXTRecordRef txt;
    TXTRecordCreate(&txt, 0, nullptr);
    TXTRecordSetValue(&txt, "id",
                      static_cast<std::uint8_t>(std::min<std::size_t>(state_->id.size(), 255)),
                      state_->id.data());
    DNSServiceRef service = nullptr;
    DNSServiceErrorType error = DNSServiceRegister(
        &service, 0, 0, nullptr, state_->type.c_str(), nullptr, nullptr, htons(port),
        TXTRecordGetLength(&txt), TXTRecordGetBytesPtr(&txt),
        [](DNSServiceRef, DNSServiceFlags, DNSServiceErrorType, const char*, const char*,
           const char*, void*) {},
        nullptr);
    TXTRecordDeallocate(&txt);
    if (error != kDNSServiceErr_NoError || service == nullptr) {
        if (!state_->reportedMissingDaemon) {
            state_->reportedMissingDaemon = true;
            state_->log.notice("Bonjour is unavailable (no Avahi daemon, error %ld); phones "
                               "reach this computer by its address",
                               static_cast<long>(error));
        }
        return;
    }
    state_->service = service;
    state_->socket.emplace(state_->executor, DNSServiceRefSockFD(service));
    state_->wait();
}

void BonjourAdvertiser::stop() {
    state_->stop();
}

bool BonjourAdvertiser::advertising() const {
    return state_->service != nullptr;
}

} // namespace quorvane
