/*
 * Default no-op hooks for commanders that react around a contextual-menu click.
 */
#include "ui/CCMClient.h"

void CCMClient::PreCMSelect(const EventRecord&) {}

void CCMClient::PostCMSelect(const EventRecord&) {}
