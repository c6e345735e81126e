/*
 * Supplies the text catalogue as macro lists that the class expands several times with different
 * row macros. One X row thus becomes a property, an enum value, a getter, a setter, a change
 * signal and a table entry: X(next, "next_btn", ...) gives next(), set_next() and nextChanged,
 * filled from "next_btn". Row order fixes the enum values, and the list entries refer to texts by
 * field name, so renaming a field means changing those too. Within a macro every row but the last
 * ends in a backslash, and a // comment inside would swallow the rows after it.
 */
#pragma once
// The one table of the text catalogue. textClass, its key map and its tests are all built
// from these lists.
//
// TEXTCLASS_TEXTS(X): one X(field, key, family, English default) per text, where
//   field   - the catalogue field (and its property) name, spelled as the service spells it;
//   key     - the key of the service's texts object that fills the field, "" when none does;
//   family  - the group of texts the field belongs to;
//   default - the English wording the field holds until a language is loaded.
//
// TEXTCLASS_LISTS(L): one L(list) per pick list, in catalogue order.
// TEXTCLASS_LIST_ENTRIES(E): one E(list, label field, data) per entry whose label is a text,
//   in list order. The entries with fixed labels (the birth years of YearsList, the ages of
//   ageListArray) follow the current year and are made in code.

// clang-format off
#define TEXTCLASS_TEXTS(X) \
    X(sexual_orientation_1, "sexual_orientation_1", OptionLabels, "Straight") \
    X(sexual_orientation_2, "sexual_orientation_2", OptionLabels, "Gay") \
    X(sexual_orientation_3, "sexual_orientation_3", OptionLabels, "Lesbian") \
    X(sexual_orientation_4, "sexual_orientation_4", OptionLabels, "Bisexual") \
    X(sexual_orientation_5, "sexual_orientation_5", OptionLabels, "Pan sexual") \
    X(sexual_orientation_6, "sexual_orientation_6", OptionLabels, "Hetero flexible") \
    X(sexual_orientation_7, "sexual_orientation_7", OptionLabels, "Homo flexible") \
    X(sexual_orientation_8, "sexual_orientation_8", OptionLabels, "Heterosexual") \
    X(sexual_orientation_9, "sexual_orientation_9", OptionLabels, "Homosexual") \
    X(sexual_orientation_10, "sexual_orientation_10", OptionLabels, "Masturbator") \
    X(sexual_orientation_11, "sexual_orientation_11", OptionLabels, "Asexual") \
    X(relationship_status1, "relationship_status1", OptionLabels, "Single - Never Married") \
    X(relationship_status2, "relationship_status2", OptionLabels, "In a relationship") \
    X(relationship_status3, "relationship_status3", OptionLabels, "Engaged") \
    X(relationship_status4, "relationship_status4", OptionLabels, "Married") \
    X(relationship_status5, "relationship_status5", OptionLabels, "It's complicated") \
    X(relationship_status6, "relationship_status6", OptionLabels, "In an open relationship") \
    X(relationship_status7, "relationship_status7", OptionLabels, "Widowed") \
    X(relationship_status8, "relationship_status8", OptionLabels, "Separated") \
    X(relationship_status9, "relationship_status9", OptionLabels, "Divorced") \
    X(ethnicity_status1, "ethnicity_status1", OptionLabels, "Caucasian") \
    X(ethnicity_status2, "ethnicity_status2", OptionLabels, "Black") \
    X(ethnicity_status3, "ethnicity_status3", OptionLabels, "European") \
    X(ethnicity_status4, "ethnicity_status4", OptionLabels, "Hispanic") \
    X(ethnicity_status5, "ethnicity_status5", OptionLabels, "Indian") \
    X(ethnicity_status6, "ethnicity_status6", OptionLabels, "Middle Eastern") \
    X(ethnicity_status7, "ethnicity_status7", OptionLabels, "Native American") \
    X(ethnicity_status8, "ethnicity_status8", OptionLabels, "Asian") \
    X(ethnicity_status9, "ethnicity_status9", OptionLabels, "Mixed Race") \
    X(ethnicity_status10, "ethnicity_status10", OptionLabels, "Other Ethnicity") \
    X(intent_status1, "intent_status1", OptionLabels, "anything") \
    X(intent_status2, "intent_status2", OptionLabels, "casual dating / no commitment") \
    X(intent_status3, "intent_status3", OptionLabels, "dating but nothing serious") \
    X(intent_status4, "intent_status4", OptionLabels, "relationship") \
    X(intent_status5, "intent_status5", OptionLabels, "putting in serious effort to find someone") \
    X(intent_status6, "intent_status6", OptionLabels, "marriage") \
    X(intent_status7, "intent_status7", OptionLabels, "exclude casual daters / nothing serious") \
    X(intent_status8, "intent_status8", OptionLabels, "Alumni connections") \
    X(intent_status9, "intent_status9", OptionLabels, "Business networking") \
    X(intent_status10, "intent_status10", OptionLabels, "Coffee and conversation") \
    X(intent_status11, "intent_status11", OptionLabels, "Fishing Hunting") \
    X(intent_status12, "intent_status12", OptionLabels, "Meetings Friends") \
    X(intent_status13, "intent_status13", OptionLabels, "Nightclubs Dancing") \
    X(intent_status14, "intent_status14", OptionLabels, "Performing arts") \
    X(intent_status15, "intent_status15", OptionLabels, "Playing sports") \
    X(intent_status16, "intent_status16", OptionLabels, "Travel Sightseeing") \
    X(intent_status17, "intent_status17", OptionLabels, "Man looking for a woman") \
    X(intent_status18, "intent_status18", OptionLabels, "Woman looking for a man") \
    X(intent_status19, "intent_status19", OptionLabels, "Man looking for a man") \
    X(intent_status20, "intent_status20", OptionLabels, "Woman looking for a woman") \
    X(intent_status21, "intent_status21", OptionLabels, "Man looking for a couple") \
    X(intent_status22, "intent_status22", OptionLabels, "Woman looking for a couple") \
    X(intent_status23, "intent_status23", OptionLabels, "Couple looking for a couple") \
    X(intent_status24, "intent_status24", OptionLabels, "Couple looking for a woman") \
    X(intent_status25, "intent_status25", OptionLabels, "Couple looking for a man") \
    X(intent_status26, "intent_status26", OptionLabels, "Gay looking for a gay") \
    X(religion_status1, "religion_status1", OptionLabels, "Hindu") \
    X(religion_status2, "religion_status2", OptionLabels, "Sikh") \
    X(religion_status3, "religion_status3", OptionLabels, "Christian") \
    X(religion_status4, "religion_status4", OptionLabels, "Muslim") \
    X(religion_status5, "religion_status5", OptionLabels, "Buddhist") \
    X(religion_status6, "religion_status6", OptionLabels, "Jewish") \
    X(religion_status7, "religion_status7", OptionLabels, "Atheist") \
    X(religion_status8, "religion_status8", OptionLabels, "Other") \
    X(build_status1, "build_status1", OptionLabels, "Athletic") \
    X(build_status2, "build_status2", OptionLabels, "Slim") \
    X(build_status3, "build_status3", OptionLabels, "Average") \
    X(build_status4, "build_status4", OptionLabels, "Few Extra Pounds") \
    X(build_status5, "build_status5", OptionLabels, "Large") \
    X(star_sign_status1, "star_sign_status1", OptionLabels, "Aquarius") \
    X(star_sign_status2, "star_sign_status2", OptionLabels, "Aries") \
    X(star_sign_status3, "star_sign_status3", OptionLabels, "Cancer") \
    X(star_sign_status4, "star_sign_status4", OptionLabels, "Capricorn") \
    X(star_sign_status5, "star_sign_status5", OptionLabels, "Gemini") \
    X(star_sign_status6, "star_sign_status6", OptionLabels, "Leo") \
    X(star_sign_status7, "star_sign_status7", OptionLabels, "Libra") \
    X(star_sign_status8, "star_sign_status8", OptionLabels, "Pisces") \
    X(star_sign_status9, "star_sign_status9", OptionLabels, "Sagittarius") \
    X(star_sign_status10, "star_sign_status10", OptionLabels, "Scorpio") \
    X(star_sign_status11, "star_sign_status11", OptionLabels, "Taurus") \
    X(star_sign_status12, "star_sign_status12", OptionLabels, "Virgo") \
    X(education_status1, "education_status1", OptionLabels, "School") \
    X(education_status2, "education_status2", OptionLabels, "College") \
    X(education_status3, "education_status3", OptionLabels, "Technical Training") \
    X(education_status4, "education_status4", OptionLabels, "Graduate") \
    X(education_status5, "education_status5", OptionLabels, "Postgraduate") \
    X(education_status6, "education_status6", OptionLabels, "Ph.D") \
    X(education_status7, "education_status7", OptionLabels, "MBA") \
    X(education_status8, "education_status8", OptionLabels, "Other") \
    X(occupation_status1, "occupation_status1", OptionLabels, "Medical") \
    X(occupation_status2, "occupation_status2", OptionLabels, "Law") \
    X(occupation_status3, "occupation_status3", OptionLabels, "Finance") \
    X(occupation_status4, "occupation_status4", OptionLabels, "Marketing") \
    X(occupation_status5, "occupation_status5", OptionLabels, "IT") \
    X(occupation_status6, "occupation_status6", OptionLabels, "Business") \
    X(occupation_status7, "occupation_status7", OptionLabels, "Tourism") \
    X(occupation_status8, "occupation_status8", OptionLabels, "Health") \
    X(occupation_status9, "occupation_status9", OptionLabels, "Education") \
    X(occupation_status10, "occupation_status10", OptionLabels, "Government") \
    X(occupation_status11, "occupation_status11", OptionLabels, "Construction") \
    X(occupation_status12, "occupation_status12", OptionLabels, "Trade") \
    X(occupation_status13, "occupation_status13", OptionLabels, "Other") \
    X(no_status, "no_status", OptionLabels, "No") \
    X(occasionally_status, "occasionally_status", OptionLabels, "Occasionally") \
    X(frequently_status, "frequently_status", OptionLabels, "Frequently") \
    X(eat_meat_status1, "eat_meat_status1", OptionLabels, "Any") \
    X(admin_status_1, "admin_status_1", LevelNames, "Undefined") \
    X(admin_status_2, "admin_status_2", LevelNames, "Admin") \
    X(admin_status_3, "admin_status_3", LevelNames, "Nudist") \
    X(admin_status_4, "admin_status_4", LevelNames, "Silver VIP") \
    X(admin_status_5, "admin_status_5", LevelNames, "Gold VIP") \
    X(admin_status_6, "admin_status_6", LevelNames, "Platinum VIP") \
    X(warning_mes_1, "warning_mes_1", ChatWarnings, \
        "This function is available only for registered members. You can register at") \
    X(warning_mes_2, "warning_mes_2", ChatWarnings, \
        "Sorry, but you can add only VIP members into your friends list.") \
    X(warning_mes_3, "warning_mes_3", ChatWarnings, \
        "wants to add you to the friends list, but only registered members can be added as " \
        "friends. You can register at") \
    X(warning_mes_4, "warning_mes_4", ChatWarnings, "has added you to the friends list.") \
    X(warnign_mes_6, "warnign_mes_6", ChatWarnings, \
        "This member accepts messages only from VIP members. Please register or log in to " \
        "contact this member.") \
    X(warning_mes_7, "warning_mes_7", ChatWarnings, "You can start private chat only with VIP members.") \
    X(warning_mes_8, "warning_mes_8", ChatWarnings, \
        "A VIP member invites you to a private chat. Only VIP members can accept private chats. " \
        "You can become a VIP member at") \
    X(warning_mes_9, "", ChatWarnings, "Your invite was sent. Please wait for user responce.") \
    X(warning_mes_10, "", ChatWarnings, "wants start private chat with you.") \
    X(warning_mes_11, "", ChatWarnings, "refuse private chat with you.") \
    X(warning_mes_12, "", ChatWarnings, "You are in private chat now.") \
    X(warning_mes_14, "", ChatWarnings, \
        "You can not start private chat with this member. You have to have at least %rate% " \
        "credits to start private chat. You have %balance% credits at your account. You can add " \
        "credits in VIP member zone.") \
    X(warning_mes_15, "", ChatWarnings, \
        "After the private chat starts %rate% credits would be reduced from your account.") \
    X(warning_mes_17, "", ChatWarnings, "Private chat was finished.") \
    X(warning_mes_18, "", ChatWarnings, \
        "waiting for private chat now. Please wait while he/she will be available.") \
    X(change_vip_status_3, "change_vip_status_3", LevelNotices, \
        "Your member level is now Silver VIP. You can now add VIP members to your friends, send " \
        "messages and start private chats.") \
    X(change_vip_status_4, "change_vip_status_4", LevelNotices, \
        "Your member level is now Nudist. You can now see the video of nudists and verified " \
        "members.") \
    X(change_vip_status_5, "change_vip_status_5", LevelNotices, \
        "Your new partner is not verified yet. The partner's video can be seen only in a " \
        "private chat or with the member level Nudist, Gold VIP or Platinum VIP. Your member " \
        "level is ") \
    X(change_vip_status_6, "change_vip_status_6", LevelNotices, \
        "Your new partner is a nudist. The partner's video can be seen only in a private chat " \
        "or with the member level Nudist, Gold VIP or Platinum VIP. Your member level is ") \
    X(ban_txt, "ban_btn", Bans, "Ban") \
    X(banned_txt, "banned_text", Bans, \
        "Your partner has banned you. You can go on chatting with other users.") \
    X(already_banned_txt, "already_banned_text", Bans, \
        "You can not be connected to this user because there is a ban between you.") \
    X(ban_admin_txt, "ban_admin_txt", Bans, "You cant ban Admin") \
    X(adv_ban_text, "adv_ban_text", Bans, \
        "You were banned for advertising or for exchanging contacts. Advertisers are welcome to " \
        "place their ads on our advertising page.") \
    X(adult_ban_text, "adult_ban_text", Bans, \
        "You were banned because the sex in your profile is wrong. If you were banned in error, " \
        "you can contest the ban by uploading your documents in the profile editing section of " \
        "the web site.") \
    X(too_young_text, "too_young_text", Bans, \
        "You were banned because you are under 18. If you were banned in error, you can contest " \
        "the ban by uploading your documents in the profile editing section of the web site.") \
    X(inappropriate_text, "inappropriate_text", Bans, \
        "You were banned for inappropriate behaviour. It is not allowed to be under 18, to send " \
        "spam, to give contact information, to show a wrong sex, to send wrong reports, to go " \
        "around the word filter or to use obscene words.") \
    X(ban_time_left, "ban_time_left", Bans, "Ban time left") \
    X(days_7_text, "days_7_text", Bans, "days") \
    X(hours_24_ext, "hours_24_ext", Bans, "hours") \
    X(min_5_text, "min_5_text", Bans, "minutes") \
    X(underage_txt, "underage_txt", Reports, "Underage") \
    X(wrong_sex_btn, "wrong_sex_btn", Reports, "Wrong sex") \
    X(popup_warning, "popup_warning", Reports, \
        "Are you sure you want to send this report? Members who send false reports are banned.") \
    X(underage_send_warning1, "underage_send_warning1", Reports, \
        "You were reported as being under 18. Please leave the chat now. If you are over 18, " \
        "you can prove your age by uploading your documents in the profile editing section of " \
        "the web site.") \
    X(underage_send_warning2, "underage_send_warning2", Reports, \
        "You were reported for a wrong sex in your profile. Please correct your sex in your " \
        "profile, or prove it by uploading your documents in the profile editing section of the " \
        "web site.") \
    X(you_wrong_warning, "you_wrong_warning", Reports, \
        "You are wrong as this member is verified on the base of his ID.") \
    X(user_age_verified, "user_age_verified", Reports, "Verified") \
    X(next, "next_btn", ChatScreen, "Next") \
    X(userList, "user_list", ChatScreen, "Users") \
    X(myCamera, "my_camera", ChatScreen, "My camera") \
    X(noCamera, "no_camera", ChatScreen, "No camera") \
    X(exitMobile, "exit_mess", ChatScreen, "Do you really want to leave the chat?") \
    X(in_im, "in_im", ChatScreen, "in messages") \
    X(chat_word_txt, "chat_word_txt", ChatScreen, "Chat") \
    X(oppoName, "oppo_nick", ChatScreen, "Partner nick") \
    X(Connect, "connect_txt", ChatScreen, "Connect") \
    X(search_txt, "search_txt", ChatScreen, "Searching...") \
    X(esteblishConn, "", ChatScreen, "Establishing internet connection...") \
    X(connProblem, "connProblem", ChatScreen, "Connection problem. Reconnect in 15 seconds.") \
    X(You, "you_text", ChatScreen, "You") \
    X(to, "to_txt", ChatScreen, "to") \
    X(follow, "you_are_followed", ChatScreen, "is following you") \
    X(follow2, "follow2", ChatScreen, "follows you!") \
    X(click_to_send, "type_text", ChatScreen, "click here to send message") \
    X(guest, "guest_txt", ChatScreen, "Guest") \
    X(userNotAvailable, "not_available", ChatScreen, "User is not available") \
    X(inPrivateChat, "", ChatScreen, "in private chat now. Please wait while he/she will be available.") \
    X(vip_user_not_you_friend, "vip_user_not_you_friend", ChatScreen, \
        "is not in your friends list. The video is shown only after you add this member to your " \
        "friends.") \
    X(contacts_warning, "contacts_warning", ChatScreen, \
        "Contacts exchange is not allowed if you try to go around this spam filter admin will " \
        "ban you forever!") \
    X(save_text, "save_btn", ChatSettings, "Save") \
    X(show_message_text, "show_message_text", ChatSettings, "Show messages only from my partner") \
    X(only_vip_contact_text, "only_vip_contact_text", ChatSettings, "Only VIP members can contact me") \
    X(only_friends_video, "only_friends_video", ChatSettings, "Show my video only to friends") \
    X(translator_text, "translator_text", ChatSettings, "Translator") \
    X(translate_to_text, "translate_to_text", ChatSettings, "Translate my partner's messages into:") \
    X(frontCamera_txt, "frontCamera_txt", ChatSettings, "Front camera") \
    X(backCamera_txt, "backCamera_txt", ChatSettings, "Back camera") \
    X(cameraWarning_txt, "cameraWarning_txt", ChatSettings, \
        "Your device has only one camera or can not switch cameras.") \
    X(connect_me_flash, "connect_me_flash", ChatSettings, "Connect me with:") \
    X(everybody_flash, "everybody_flash", ChatSettings, "Everybody") \
    X(male_only_txt, "male_only_txt", ChatSettings, "Males only") \
    X(female_only_txt, "female_only_txt", ChatSettings, "Females only") \
    X(private_btn, "private_btn", PrivateChat, "Private") \
    X(private_chat_rate_text, "private_chat_rate_text", PrivateChat, \
        "My private chat rate (credits per minute):") \
    X(no_pivate_invitation, "no_pivate_invitation", PrivateChat, "Do not invite me to private chats") \
    X(rate_text, "rate_text", PrivateChat, "Rate") \
    X(free_txt, "free_txt", PrivateChat, "free") \
    X(credits_text, "credits_text", PrivateChat, "credits") \
    X(add_private_credits, "add_private_credits", PrivateChat, "Add credits") \
    X(friends_online, "friends_online", UsersList, "Friends online") \
    X(users_online_flash, "users_online_flash", UsersList, "Users online") \
    X(stars_txt, "stars_txt", UsersList, "Stars") \
    X(who_folowed, "who_folowed", UsersList, "Who follows me") \
    X(vip_online_txt, "vip_online_txt", UsersList, "VIP online") \
    X(admins_txt, "admins_txt", UsersList, "Admins") \
    X(ready_private_txt, "ready_private_txt", UsersList, "Models") \
    X(friends_in_title, "friends_in_title", UsersList, "In your friends") \
    X(vip_user_add_to_friends, "vip_user_add_to_friends", UsersList, "Add to friends") \
    X(tap_txt, "tap_txt", UsersList, "Tap to open") \
    X(show_more_users, "show_more_users", UsersList, "Show more users") \
    X(search_in_txt, "search_in_txt", UsersList, "Search in:") \
    X(everywhere_txt, "everywhere_txt", UsersList, "Everywhere") \
    X(name_txt, "name_text", ProfileLabels, "Name") \
    X(age_txt, "xml_age", ProfileLabels, "age") \
    X(sex_txt, "user_register_sex", ProfileLabels, "Sex") \
    X(male_txt, "male_flash", ProfileLabels, "Male") \
    X(female_txt, "female_flash", ProfileLabels, "Female") \
    X(country_txt, "vip_filter_country", ProfileLabels, "Country") \
    X(city_txt, "vip_info_city", ProfileLabels, "City") \
    X(lang_txt, "vip_info_lang", ProfileLabels, "Language") \
    X(not_set_txt, "not_set", ProfileLabels, "not set") \
    X(vip_info_level, "vip_info_level", ProfileLabels, "Member level:") \
    X(vip_info_age, "vip_info_age", ProfileLabels, "Age:") \
    X(vip_info_state, "vip_info_state", ProfileLabels, "State:") \
    X(user_sexual_orientation, "user_sexual_orientation", ProfileLabels, "Sexual orientation") \
    X(user_register_relationship, "user_register_relationship", ProfileLabels, "Relationship") \
    X(user_register_ethnicity, "user_register_ethnicity", ProfileLabels, "Ethnicity") \
    X(user_register_intent, "user_register_intent", ProfileLabels, "Looking for") \
    X(user_register_star_sign, "user_register_star_sign", ProfileLabels, "Star sign") \
    X(user_register_build, "user_register_build", ProfileLabels, "Build") \
    X(user_register_religion, "user_register_religion", ProfileLabels, "Religion") \
    X(user_profile_education, "user_profile_education", ProfileLabels, "Education") \
    X(user_register_occupation, "user_register_occupation", ProfileLabels, "Occupation") \
    X(user_register_eat_meat, "user_register_eat_meat", ProfileLabels, "Eat meat") \
    X(user_register_drink, "user_register_drink", ProfileLabels, "Drink") \
    X(user_register_smoke, "user_register_smoke", ProfileLabels, "Smoke") \
    X(user_register_city, "user_register_city", ProfileLabels, "City") \
    X(user_register_fname, "user_register_fname", ProfileLabels, "First name") \
    X(user_register_sname, "user_register_sname", ProfileLabels, "Last name") \
    X(user_register_about, "user_register_about", ProfileLabels, "About me") \
    X(user_register_nick, "user_register_nick", ProfileLabels, "Nickname") \
    X(user_register_email, "user_register_email", ProfileLabels, "E-mail") \
    X(user_profile_edit_newpass, "user_profile_edit_newpass", ProfileLabels, "New password") \
    X(user_register_repeat, "user_register_repeat", ProfileLabels, "Repeat password") \
    X(user_register_birth, "user_register_birth", ProfileLabels, "Year of birth") \
    X(user_register_lang, "user_register_lang", ProfileLabels, "Language") \
    X(user_register_sex, "user_register_sex", ProfileLabels, "Sex") \
    X(user_register_country, "user_register_country", ProfileLabels, "Country") \
    X(profile_txt, "profile_txt", ProfileLabels, "Profile") \
    X(full_profile_txt, "full_profile_txt", ProfileLabels, "Full profile") \
    X(new_version_text, "new_version_text", Entry, "A new version of the application is available.") \
    X(update_text, "update_text", Entry, "Update") \
    X(start_btn, "start_btn", Entry, "Start") \
    X(age_verifi_enter, "age_verifi_enter", Entry, "I am 18 or older - Enter") \
    X(this_site_is_txt, "this_site_is_txt", Entry, \
        "This site is for adults only. You must be 18 or older to enter. If you are under 18, " \
        "please leave now and visit our chat for teenagers.") \
    X(user_register_only18_text, "user_register_only18_text", Entry, \
        "This chat is for adults only. If you are under 18, please leave now.") \
    X(user_register_only18_msg, "user_register_only18_msg", Entry, \
        "You must confirm that you are 18 or older.") \
    X(user_register_only18_check, "user_register_only18_check", Entry, "I am 18 or older") \
    X(account_deleted_txt, "account_deleted_txt", Entry, "Your account has been deleted.") \
    X(vip_login_txt, "vip_login_txt", Entry, "VIP login") \
    X(user_register_reg, "user_register_reg", Entry, "Register") \
    X(user_register_login, "user_register_login", Entry, "Login") \
    X(user_register_pass, "user_register_pass", Entry, "Password") \
    X(user_register_forgot, "user_register_forgot", Entry, "Forgot your password?") \
    X(type_pass_txt, "type_pass_txt", Entry, "Type your password") \
    X(user_register_nudist, "user_register_nudist", Entry, "I am a nudist") \
    X(show_watch_nudity, "show_watch_nudity", Entry, \
        "Choose yes to see nudists and to be seen by them; choose no to see and be seen only by " \
        "users who show no nudity.") \
    X(wrong_sex_txt, "wrong_sex_txt", Entry, "The sex you have chosen does not match your profile.") \
    X(user_register_terms, "user_register_terms", Entry, "Terms of use") \
    X(user_register_agree, "user_register_agree", Entry, "I agree") \
    X(user_register_agree_check, "user_register_agree_check", Entry, \
        "I have read and agree to the terms of use") \
    X(user_register_agree_msg, "user_register_agree_msg", Entry, "You have not accepted the terms of use.") \
    X(scroll_txt, "scroll_txt", Entry, "Scroll down to read all the terms") \
    X(terms, "", Entry, "") \
    X(down_menu_13, "down_menu_13", MainMenu, "VIP chat") \
    X(guest_enter_txt, "guest_enter_txt", MainMenu, "Enter as guest") \
    X(watch_photos_text, "watch_photos_text", MainMenu, "Rate photos") \
    X(watch_videos_txt, "watch_videos_txt", MainMenu, "Rate videos") \
    X(down_menu_14, "down_menu_14", MainMenu, "Search members") \
    X(make_photo_text, "make_photo_text", MainMenu, "Make photo") \
    X(record_video_txt, "record_video_txt", MainMenu, "Record video") \
    X(vip_menu_4, "vip_menu_4", MainMenu, "My photos") \
    X(manage_video_txt, "manage_video_txt", MainMenu, "My videos") \
    X(user_profile_edit_btn, "user_profile_edit_btn", MainMenu, "Edit profile") \
    X(vip_menu_14, "vip_menu_14", MainMenu, "My profile") \
    X(messages_header, "messages_header", MainMenu, "Messages") \
    X(vip_menu_8, "vip_menu_8", MainMenu, "My friends") \
    X(only_vip_text, "only_vip_text", MainMenu, "This button is available only for VIP members.") \
    X(make_photo_warning, "make_photo_warning", MainMenu, \
        "You should make at least one photo to continue to chat room.") \
    X(photo_saved, "photo_saved", MainMenu, "Photo was saved") \
    X(tap_vip_chat, "tap_vip_chat", MainMenu, "Please tap VIP chat button.") \
    X(no_photo, "no_photo", MainMenu, \
        "You can enter the chat only with a photo approved by an administrator. Please upload a " \
        "photo of yourself. An administrator will check it soon, and then you can enter the " \
        "chat.") \
    X(user_logged_on_t1, "user_logged_on_t1", Membership, "Your membership is active") \
    X(user_logged_on_t2, "user_logged_on_t2", Membership, "until") \
    X(user_logged_on_t3, "user_logged_on_t3", Membership, "days left") \
    X(user_logged_on_confirm_t, "user_logged_on_confirm", Membership, "Confirm membership") \
    X(user_logged_on_confirm, "user_logged_on_confirm", Membership, "Confirm membership") \
    X(expired_text, "expired_text", Membership, \
        "Your membership has expired. You can go on as a non-registered user, or confirm your " \
        "membership in the web version. Please log in to the member site to confirm it:") \
    X(vipPayment_warning, "vipPayment_warning", Membership, \
        "Your membership has expired. Please renew it to send messages.") \
    X(expire_txt, "expire_txt", Membership, "Your membership has expired. Donate to unlock all features.") \
    X(payment_choose_header, "", Membership, "Your membership has expired. Donate to unlock all features.") \
    X(vip_members_header, "vip_members_header", MemberSearch, "VIP members") \
    X(vip_filter_nick, "vip_filter_nick", MemberSearch, "Find by nickname:") \
    X(vip_filter_sex, "vip_filter_sex", MemberSearch, "Sex:") \
    X(vip_filter_age_from, "vip_filter_age_from", MemberSearch, "Age from:") \
    X(vip_filter_age_to, "vip_filter_age_to", MemberSearch, "to:") \
    X(age_filter_select, "age_filter_select", MemberSearch, "Select age") \
    X(vip_filter_photo, "vip_filter_photo", MemberSearch, "Only with photo") \
    X(hon_showall, "hon_showall", MemberSearch, "Show all") \
    X(vip_filter_search, "vip_filter_search", MemberSearch, "Search") \
    X(vip_user_title, "vip_user_title", MemberSearch, "Members") \
    X(friends_title, "friends_title", MemberSearch, "Friends") \
    X(vip_user_col8, "vip_user_col8", MemberSearch, "Online") \
    X(vip_user_col9, "vip_user_col9", MemberSearch, "Last visit") \
    X(page_txt, "page_txt", MemberSearch, "Page") \
    X(photo_txt, "photo_txt", MemberMedia, "Photos") \
    X(video_txt, "video_txt", MemberMedia, "Videos") \
    X(resource_category_nonadult, "resource_category_nonadult", MemberMedia, "Non-adult") \
    X(resource_category_adult, "resource_category_adult", MemberMedia, "Adult") \
    X(resource_category_private, "resource_category_private", MemberMedia, "Private") \
    X(vipWarning2, "vipWarning2", MemberMedia, "This function is available only for VIP members.") \
    X(vipWarning3, "vipWarning3", MemberMedia, "Please log in as a VIP member to see this.") \
    X(vipWarning4, "vipWarning4", MemberMedia, \
        "This photo contains nudity. Nude photos are shown only to members who have confirmed " \
        "their age by at least one payment.") \
    X(vipWarning5, "vipWarning5", MemberMedia, \
        "This video contains nudity. Nude videos are shown only to members who have confirmed " \
        "their age by at least one payment.") \
    X(msg_age_verification, "msg_age_verification", MemberMedia, \
        "Please confirm your age: nude photos and videos are shown only to members who have " \
        "made at least one payment.") \
    X(user_age_on_video, "user_age_on_video", MemberMedia, \
        "This video may contain inappropriate content. Please confirm your age by registering.") \
    X(buy_resource_btn, "buy_resource_btn", MemberMedia, "Buy") \
    X(buy_resource_text, "buy_resource_text", MemberMedia, "This video costs") \
    X(buy_resource_msg, "buy_resource_msg", MemberMedia, "Do you want to buy this video?") \
    X(buy_resource_msg1, "buy_resource_msg1", MemberMedia, \
        "You do not have enough credits to buy this video.") \
    X(comments_text, "comments_text", MemberMedia, "Comments") \
    X(add_commnent_txt, "add_commnent_txt", MemberMedia, "Add comment") \
    X(no_comments_txt, "no_comments_txt", MemberMedia, "No comments yet") \
    X(add_comment_warning, "", MemberMedia, "Should be more than 20 symbols.") \
    X(vip_user_delete, "vip_user_delete", MemberMedia, "Delete") \
    X(rating_text, "rating_text", MemberMedia, "Rating") \
    X(hon_hot, "hon_hot", Rating, "Hot") \
    X(hon_not, "hon_not", Rating, "Not") \
    X(hon_rating_text1, "hon_rating_text1", Rating, "Rating") \
    X(hon_rating_text2, "hon_rating_text2", Rating, "from") \
    X(hon_rating_text3, "hon_rating_text3", Rating, "votes") \
    X(meeting_col1, "meeting_col1", Rating, "Nickname") \
    X(vip_user_col3, "vip_user_col3", Rating, "Age") \
    X(messages_button_recieved, "messages_button_recieved", Messages, "Received") \
    X(mail_menu_sent, "mail_menu_sent", Messages, "Sent") \
    X(messages_button_send2, "messages_button_send2", Messages, "Send") \
    X(messages_button_send1, "messages_button_send1", Messages, "Send Message") \
    X(message_wassent_txt, "message_wassent_txt", Messages, "Message was sent") \
    X(hon_clear, "hon_clear", Messages, "Clear") \
    X(button_reply_comment, "button_reply_comment", Messages, "Reply") \
    X(msg_mail_add_text, "msg_mail_add_text", Messages, \
        "Only members who have made at least one real payment can send e-mail.<br>This protects " \
        "our members from spam.<br>Please make a payment in the member zone to send e-mail.") \
    X(spam_not_allowed, "spam_not_allowed", Messages, \
        "SPAM not allowed! SPAM = sending the same messages many times.") \
    X(make_photo_top_text, "make_photo_top_text", Uploads, \
        "Photo and video rules: show your face, no nudity in public photos, no photos of other " \
        "people.") \
    X(upload_photo_txt, "upload_photo_txt", Uploads, "Upload photo") \
    X(upload_video_txt, "upload_video_txt", Uploads, "Upload video") \
    X(start_recording_txt, "start_recording_txt", Uploads, "Start recording") \
    X(recording_txt, "recording_txt", Uploads, "Recording...") \
    X(stop_txt, "stop_txt", Uploads, "Stop") \
    X(importing_txt, "importing_txt", Uploads, "Importing...") \
    X(video_saved_txt, "video_saved_txt", Uploads, "Video was saved") \
    X(Close, "button_close_reply_form", General, "Close") \
    X(Confirm, "btn_confirm_time", General, "Confirm") \
    X(Cancel, "cancel_txt", General, "Cancel") \
    X(yes_txt, "yes_txt", General, "Yes") \
    X(no_txt, "no_txt", General, "No") \
    X(back_btn, "back_btn", General, "Back") \
    X(exit_txt, "exit_txt", General, "Exit") \
    X(menu_txt, "menu_txt", General, "Menu") \
    X(loading_txt, "loading_txt", General, "Loading...") \
    X(error_txt, "error_txt", General, "error") \
    X(connProblem_txt, "connProblem_txt", General, "Connection problem") \
    X(reconnect_txt, "reconnect_txt", General, "Reconnect")

// Each name becomes a List enum value, an accessor, a read-only property and the object name of
// its model, so renaming one changes what callers, bindings and listNamed() use. A new list also
// needs its rows in TEXTCLASS_LIST_ENTRIES or in buildLists(), otherwise it stays empty, and a
// place in relabelOrder if its labels are to follow the language.
#define TEXTCLASS_LISTS(L) \
    L(SexualOrientatonList) \
    L(RelationList) \
    L(EthnicityList) \
    L(intentList) \
    L(religionList) \
    L(buildList) \
    L(starList) \
    L(educationList) \
    L(occupationList) \
    L(eatmeatList) \
    L(drinkList) \
    L(smokeList) \
    L(panelList) \
    L(YearsList) \
    L(ageListArray) \
    L(memberLevelArray) \
    L(genderFilterArray)

// The data strings are independent of row position and differ from list to list, so look rows up
// by value. eatmeatList has "1" for no and "3" for frequently, while drinkList and smokeList have
// it the other way round. memberLevelArray stores one less than the number in the field name:
// admin_status_4 has "3". In panelList the orientation rows carry 100 plus their number, "101" to
// "109" and "111", with no row for "110". not_set_txt labels rows in thirteen lists, with "0" in
// twelve and "-1" in genderFilterArray, where "0" is already the male row.
#define TEXTCLASS_LIST_ENTRIES(E) \
    E(SexualOrientatonList, not_set_txt, "0") \
    E(SexualOrientatonList, sexual_orientation_1, "1") \
    E(SexualOrientatonList, sexual_orientation_2, "2") \
    E(SexualOrientatonList, sexual_orientation_3, "3") \
    E(SexualOrientatonList, sexual_orientation_4, "4") \
    E(SexualOrientatonList, sexual_orientation_5, "5") \
    E(SexualOrientatonList, sexual_orientation_6, "6") \
    E(SexualOrientatonList, sexual_orientation_7, "7") \
    E(SexualOrientatonList, sexual_orientation_8, "8") \
    E(SexualOrientatonList, sexual_orientation_9, "9") \
    E(SexualOrientatonList, sexual_orientation_10, "10") \
    E(SexualOrientatonList, sexual_orientation_11, "11") \
    E(RelationList, not_set_txt, "0") \
    E(RelationList, relationship_status1, "1") \
    E(RelationList, relationship_status2, "2") \
    E(RelationList, relationship_status3, "3") \
    E(RelationList, relationship_status4, "4") \
    E(RelationList, relationship_status5, "5") \
    E(RelationList, relationship_status6, "6") \
    E(RelationList, relationship_status7, "7") \
    E(RelationList, relationship_status8, "8") \
    E(RelationList, relationship_status9, "9") \
    E(EthnicityList, not_set_txt, "0") \
    E(EthnicityList, ethnicity_status1, "1") \
    E(EthnicityList, ethnicity_status2, "2") \
    E(EthnicityList, ethnicity_status3, "3") \
    E(EthnicityList, ethnicity_status4, "4") \
    E(EthnicityList, ethnicity_status5, "5") \
    E(EthnicityList, ethnicity_status6, "6") \
    E(EthnicityList, ethnicity_status7, "7") \
    E(EthnicityList, ethnicity_status8, "8") \
    E(EthnicityList, ethnicity_status9, "9") \
    E(EthnicityList, ethnicity_status10, "10") \
    E(intentList, not_set_txt, "0") \
    E(intentList, intent_status1, "1") \
    E(intentList, intent_status2, "2") \
    E(intentList, intent_status3, "3") \
    E(intentList, intent_status4, "4") \
    E(intentList, intent_status5, "5") \
    E(intentList, intent_status6, "6") \
    E(intentList, intent_status7, "7") \
    E(intentList, intent_status8, "8") \
    E(intentList, intent_status9, "9") \
    E(intentList, intent_status10, "10") \
    E(intentList, intent_status11, "11") \
    E(intentList, intent_status12, "12") \
    E(intentList, intent_status13, "13") \
    E(intentList, intent_status14, "14") \
    E(intentList, intent_status15, "15") \
    E(intentList, intent_status16, "16") \
    E(intentList, intent_status17, "17") \
    E(intentList, intent_status18, "18") \
    E(intentList, intent_status19, "19") \
    E(intentList, intent_status20, "20") \
    E(intentList, intent_status21, "21") \
    E(intentList, intent_status22, "22") \
    E(intentList, intent_status23, "23") \
    E(intentList, intent_status24, "24") \
    E(intentList, intent_status25, "25") \
    E(intentList, intent_status26, "26") \
    E(religionList, not_set_txt, "0") \
    E(religionList, religion_status1, "1") \
    E(religionList, religion_status2, "2") \
    E(religionList, religion_status3, "3") \
    E(religionList, religion_status4, "4") \
    E(religionList, religion_status5, "5") \
    E(religionList, religion_status6, "6") \
    E(religionList, religion_status7, "7") \
    E(religionList, religion_status8, "8") \
    E(buildList, not_set_txt, "0") \
    E(buildList, build_status1, "1") \
    E(buildList, build_status2, "2") \
    E(buildList, build_status3, "3") \
    E(buildList, build_status4, "4") \
    E(buildList, build_status5, "5") \
    E(starList, not_set_txt, "0") \
    E(starList, star_sign_status1, "1") \
    E(starList, star_sign_status2, "2") \
    E(starList, star_sign_status3, "3") \
    E(starList, star_sign_status4, "4") \
    E(starList, star_sign_status5, "5") \
    E(starList, star_sign_status6, "6") \
    E(starList, star_sign_status7, "7") \
    E(starList, star_sign_status8, "8") \
    E(starList, star_sign_status9, "9") \
    E(starList, star_sign_status10, "10") \
    E(starList, star_sign_status11, "11") \
    E(starList, star_sign_status12, "12") \
    E(educationList, not_set_txt, "0") \
    E(educationList, education_status1, "1") \
    E(educationList, education_status2, "2") \
    E(educationList, education_status3, "3") \
    E(educationList, education_status4, "4") \
    E(educationList, education_status5, "5") \
    E(educationList, education_status6, "6") \
    E(educationList, education_status7, "7") \
    E(educationList, education_status8, "8") \
    E(occupationList, not_set_txt, "0") \
    E(occupationList, occupation_status1, "1") \
    E(occupationList, occupation_status2, "2") \
    E(occupationList, occupation_status3, "3") \
    E(occupationList, occupation_status4, "4") \
    E(occupationList, occupation_status5, "5") \
    E(occupationList, occupation_status6, "6") \
    E(occupationList, occupation_status7, "7") \
    E(occupationList, occupation_status8, "8") \
    E(occupationList, occupation_status9, "9") \
    E(occupationList, occupation_status10, "10") \
    E(occupationList, occupation_status11, "11") \
    E(occupationList, occupation_status12, "12") \
    E(occupationList, occupation_status13, "13") \
    E(eatmeatList, not_set_txt, "0") \
    E(eatmeatList, no_status, "1") \
    E(eatmeatList, occasionally_status, "2") \
    E(eatmeatList, frequently_status, "3") \
    E(eatmeatList, eat_meat_status1, "4") \
    E(drinkList, not_set_txt, "0") \
    E(drinkList, frequently_status, "1") \
    E(drinkList, occasionally_status, "2") \
    E(drinkList, no_status, "3") \
    E(smokeList, not_set_txt, "0") \
    E(smokeList, frequently_status, "1") \
    E(smokeList, occasionally_status, "2") \
    E(smokeList, no_status, "3") \
    E(panelList, friends_online, "1") \
    E(panelList, users_online_flash, "0") \
    E(panelList, stars_txt, "5") \
    E(panelList, who_folowed, "2") \
    E(panelList, vip_online_txt, "3") \
    E(panelList, admins_txt, "6") \
    E(panelList, sexual_orientation_1, "101") \
    E(panelList, sexual_orientation_2, "102") \
    E(panelList, sexual_orientation_3, "103") \
    E(panelList, sexual_orientation_4, "104") \
    E(panelList, sexual_orientation_5, "105") \
    E(panelList, sexual_orientation_6, "106") \
    E(panelList, sexual_orientation_7, "107") \
    E(panelList, sexual_orientation_8, "108") \
    E(panelList, sexual_orientation_9, "109") \
    E(panelList, sexual_orientation_11, "111") \
    E(ageListArray, age_filter_select, "0") \
    E(memberLevelArray, hon_showall, "-1") \
    E(memberLevelArray, admin_status_1, "0") \
    E(memberLevelArray, admin_status_2, "1") \
    E(memberLevelArray, admin_status_3, "2") \
    E(memberLevelArray, admin_status_4, "3") \
    E(memberLevelArray, admin_status_5, "4") \
    E(memberLevelArray, admin_status_6, "5") \
    E(genderFilterArray, not_set_txt, "-1") \
    E(genderFilterArray, male_txt, "0") \
    E(genderFilterArray, female_txt, "1")
// clang-format on
