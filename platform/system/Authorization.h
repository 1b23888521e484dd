// Authorization Services of the platform substitute. There is one right that matters,
// "system.privilege.admin": it is granted when the effective user is root, or when the
// capture tool file carries the capabilities cap_net_raw and cap_net_admin (permitted and
// effective, as `setcap cap_net_raw,cap_net_admin+ep` sets them). A granted reference
// starts tools with fork and exec as the same user; the tool's own file capabilities give
// it the rights to capture and send.
//
// No password is ever asked for, read, stored or logged: environment items such as
// "username" and "password" are ignored.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/toolbox/MacTypes.h"

struct AuthorizationOpaqueRef;
using AuthorizationRef = const AuthorizationOpaqueRef*;

using AuthorizationFlags = UInt32;
enum : AuthorizationFlags {
  kAuthorizationFlagDefaults = 0,
  kAuthorizationFlagInteractionAllowed = 1u << 0,
  kAuthorizationFlagExtendRights = 1u << 1,
  kAuthorizationFlagPartialRights = 1u << 2,
  kAuthorizationFlagDestroyRights = 1u << 3,
  kAuthorizationFlagPreAuthorize = 1u << 4,
};

using AuthorizationString = const char*;

struct AuthorizationItem {
  AuthorizationString name;
  size_t valueLength;
  void* value;
  UInt32 flags;
};

struct AuthorizationItemSet {
  UInt32 count;
  AuthorizationItem* items;
};

using AuthorizationRights = AuthorizationItemSet;
using AuthorizationEnvironment = AuthorizationItemSet;

#define kAuthorizationRightExecute "system.privilege.admin"
#define kAuthorizationEnvironmentUsername "username"
#define kAuthorizationEnvironmentPassword "password"
#define kAuthorizationEmptyEnvironment nullptr

// errAuthorizationSuccess, errAuthorizationDenied, errAuthorizationCanceled and
// errAuthorizationToolExecuteFailure come with MacTypes.h.
enum : OSStatus {
  errAuthorizationInvalidSet = -60001,
  errAuthorizationInvalidRef = -60002,
  errAuthorizationInvalidTag = -60003,
  errAuthorizationInvalidPointer = -60004,
  errAuthorizationInteractionNotAllowed = -60007,
  errAuthorizationInternal = -60008,
  errAuthorizationExternalizeNotAllowed = -60009,
  errAuthorizationInternalizeNotAllowed = -60010,
  errAuthorizationInvalidFlags = -60011,
  errAuthorizationToolEnvironmentError = -60032,
  errAuthorizationBadAddress = -60033,
};

// A new reference; with rights and kAuthorizationFlagExtendRights the rights are asked for
// at once, as AuthorizationCopyRights does. authorization may be null only when rights are
// asked for (the answer is then all there is).
OSStatus AuthorizationCreate(const AuthorizationRights* rights,
                             const AuthorizationEnvironment* environment,
                             AuthorizationFlags flags, AuthorizationRef* authorization);

// Frees the reference. kAuthorizationFlagDestroyRights drops the rights it holds first.
OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags flags);

// Grants the rights to the reference when they can be granted (see above). With
// kAuthorizationFlagExtendRights a right not yet held is granted or refused: refused with
// errAuthorizationInteractionNotAllowed when interaction is not allowed (the one way to
// get it would have been to ask), else errAuthorizationDenied. Without the flag only
// rights already held count. authorizedRights, when not null, receives a new item set of
// the rights granted (free it with AuthorizationFreeItemSet).
OSStatus AuthorizationCopyRights(AuthorizationRef authorization, const AuthorizationRights* rights,
                                 const AuthorizationEnvironment* environment,
                                 AuthorizationFlags flags, AuthorizationRights** authorizedRights);

OSStatus AuthorizationFreeItemSet(AuthorizationItemSet* set);

// Starts the tool with fork and exec as the same user, with arguments (null-terminated;
// the tool path becomes argument 0). The reference must hold "system.privilege.admin".
// A tool that cannot be executed gives errAuthorizationToolExecuteFailure; the child is
// then already gone. communicationsPipe, when not null, receives a stream connected to
// the tool's standard input and output. The tool is a child of the caller, who reaps it.
// The tool leads a process group of its own, so that it can be ended together with
// whatever it starts.
OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization,
                                            const char* pathToTool, AuthorizationFlags options,
                                            char* const* arguments, FILE** communicationsPipe);
// The process ID (and process group) of the tool that the calling thread's last successful
// AuthorizationExecuteWithPrivileges started; 0 before any.
pid_t AuthorizationGetLastToolProcess();

// The tool file whose capabilities grant "system.privilege.admin" to a user other than
// root. By default the capture tool inside the main bundle,
// Contents/SkelvarCaptureTool.app/Contents/MacOS/SkelvarCaptureTool; null restores that.
void AuthorizationSetPrivilegedToolPath(const char* path);
// The path in use (empty when there is no main bundle).
std::string AuthorizationGetPrivilegedToolPath();

// True when the file carries cap_net_raw and cap_net_admin, permitted and effective.
bool AuthorizationToolHasCaptureCapabilities(const char* path);
