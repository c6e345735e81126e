#pragma once
// Records that screens above the main menu hand back to it when they close.

// The inbox: the unread count after reading.
struct myMessagesViewReturn
{
    double unreadMessages = 0;
};

// The upload rules: 1 goes on to the camera photo, 2 to the camera video, anything else nothing.
struct videoInfoViewReturn
{
    int makePhotoVideo = 0;
};

// The profile editor: whether a save succeeded while it was open.
struct editProfileViewReturn
{
    bool profileEdited = false;
};

// The chat screen: the member comes back from the chat.
struct mobile_zorvaniHomeReturn
{
    bool mainChat = true;
};
