#pragma once

// The widgets of the youth kit by name, for the headers that only point at them.

class YouthBand;
class YouthClampedText;
class YouthContentCard;
class YouthDesktopAction;
class YouthDialogFrame;
class YouthFilterAction;
class YouthIconAction;
class YouthInfoSection;
class YouthMediaGallery;
class YouthPager;
class YouthPanelBox;
class YouthPrimaryButton;
class YouthRichText;
class YouthSectionTitle;
class YouthStateView;
class YouthSvgIcon;
class YouthTag;
class YouthTagWrap;
class YouthTextAction;
class YouthVenueCard;
