/*
 * Runs one create request as a coroutine: a loading state goes out first, then the awaited use
 * case leads to a success state with the new chat, or its exception becomes an error state with a
 * readable text.
 */
#include "presentation/bloc/chat_creation/chat_creation_bloc.h"

#include "core/errors/app_exception.h"
#include "data/datasources/request_failure.h"
#include "domain/repositories/wallet_repository.h"
#include "domain/usecases/create_chat_usecase.h"
#include "presentation/failure_text.h"

namespace zelmo {

QString chatCreationErrorText(const QString& error)
{
    // Matching is by case-sensitive substring: "Insufficient balance" is caught here, while
    // "insufficient balance" falls through and is returned unchanged.
    if (error.contains(QLatin1String("insufficient funds")) || error.contains(QLatin1String("Insufficient")))
        return QStringLiteral("Insufficient VanTles. Please earn or buy more VanTles.");
    if (error.contains(QLatin1String("already occupied")))
        return QStringLiteral("This location is already occupied by another chat.");
    return error;
}

ChatCreationBloc::ChatCreationBloc(std::shared_ptr<CreateChatUsecase> createChatUsecase,
                                   std::shared_ptr<WalletRepository> walletRepository)
    : Bloc(ChatCreationInitial{}), m_createChatUsecase(std::move(createChatUsecase)),
      m_walletRepository(std::move(walletRepository))
{
    on(&ChatCreationBloc::onCreateChat);
}

QCoro::Task<> ChatCreationBloc::onCreateChat(CreateChatEvent event)
{
    emit(ChatCreationLoading{});
    try {
        // The event's description and type are not passed on.
        Chat chat = co_await m_createChatUsecase->execute(event.name, event.color, event.icon, event.location.latitude,
                                                          event.location.longitude);
        emit(ChatCreationSuccess{chat});
    } catch (...) {
        // The failure text comes from the exception being handled, so it must be read inside this
        // catch block.
        emit(ChatCreationError{chatCreationErrorText(currentFailureText())});
    }
}

}  // namespace zelmo
